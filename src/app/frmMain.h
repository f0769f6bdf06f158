// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FramePacer.h"
#include "ModelFile.h"
#include "SensorChannels.h"
#include "SensorLink.h"
#include "ViewState.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class AutoSizeLabel;
class CaptureFile;
class GLView;
class LedShape;
class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QScrollBar;
class QToolButton;

// The one window of the tool: the OpenGL view fills its client area, the control
// panel (GroupBox, hidden at start) lies over the top left corner and the two
// speed buttons (GroupBox1) over the top right. It owns its controls, built from
// FormLayout, and the SensorLink that owns the port: the window wires the link's
// signals to its controls and its controls' handlers to the link. Everything
// runs on the GUI thread.
class TfrmGL : public QWidget
{
    Q_OBJECT

public:
    // Called once from the constructor, with the window's controls and link
    // made and before the port can open: whatever else wants every reading
    // connects to the link here, so that it misses none, those that come while
    // a start-up error box is open among them.
    using LinkWiring = std::function<void(TfrmGL &window)>;

    // portName is the port the window opens at start-up; empty opens none.
    // capture, if given, records every byte the port receives from then on.
    explicit TfrmGL(const QString &portName, std::unique_ptr<CaptureFile> capture = {},
                    const LinkWiring &wiring = {}, QWidget *parent = nullptr);
    ~TfrmGL() override;

    // The control of that object name (FormLayout), as T; null when there is none.
    template <typename T = QWidget> [[nodiscard]] T *control(const char *name) const
    {
        return findChild<T *>(QLatin1String(name));
    }

    // Handlers and the methods behind them.
    void FormCreate();
    void FormDestroy();
    void FormResize();
    void ScrollBarAlfaChange();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SetLedCTS(bool on);
    void SetLedDSR(bool on);
    void SetLedRLSD(bool on);
    // The key-down handler: Key is the key's Windows virtual-key code and is
    // left as it is, so the key goes on to the focused control.
    void FormKeyDown(quint16 &Key, Qt::KeyboardModifiers Shift);
    // Shows Key on LabelKey, applies its step to the view state and asks for a
    // repaint; Escape closes the window instead. Shift is not looked at.
    void KeyBoard(quint16 Key, Qt::KeyboardModifiers Shift);
    void CheckBoxRTSClick();
    void CheckBoxDTRClick();
    void ScrollBarXChange();
    void ScrollBarYChange();
    void ScrollBarZChange();
    void ScrollBarUpDownChange();
    void ScrollBarLefRigChange();
    void ScrollBarFarChange();
    // Sends one channel packet when the port is open (value 255 goes out as 254).
    void PacketToPort(quint8 channel, quint8 value);
    // Sends one byte as it is when the port is open.
    void OneBaitToPort(char value);

    // Asks for one frame: any number of requests before the next frame give one.
    // Frames come at most once a refresh of the window's screen: a request
    // within a refresh of the last frame's is drawn when that refresh is over.
    void RepaintRequest();

    // The port's link: the port itself (BComPort), the decoder and the wait.
    [[nodiscard]] SensorLink &link() const { return *m_link; }
    [[nodiscard]] const ViewState &viewState() const { return m_view; }
    // The window's opacity as a byte: 255 is opaque.
    [[nodiscard]] int alphaBlendValue() const { return m_alphaBlendValue; }
    // With key preview on, the window sees every key-down before the focused
    // control; off, only those that arrive while no panel control has the focus.
    [[nodiscard]] bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on) { m_keyPreview = on; }
    [[nodiscard]] GLView *glView() const { return m_glView; }
    // A frame of the view has been asked for and will be swapped (frameSwapped):
    // the view is on screen.
    [[nodiscard]] bool frameDue() const;
    [[nodiscard]] const ModelVertexArray &modelVertices() const { return ModelVertices; }

signals:
    // Each repaint request, before the frame it asks for.
    void repaintRequested();
    // The port opened after start-up: it came back, came late, or (a network
    // port) finished opening in the background.
    void portOpened();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadStoredSettings();
    void attachHandlers();
    [[nodiscard]] PortError openPort();
    void sayOpenFailed(const PortError &failure);
    void openedLate();
    void openFailedLate(const PortError &failure);
    // Once a run, at a click on RTS or DTR with a port that has no modem lines.
    void sayIfNoModemLines();
    [[nodiscard]] PortError setUpOpenedPort();
    // The error box for a failure, if it is one.
    static void showFailure(const PortError &failure);
    void placeOnScreen();
    // The view's window below, the two group boxes above it; where child windows
    // do not stack, the view leaves the visible group boxes' places see-through.
    void stackViewUnderPanels();
    void previewKeyDown(const QKeyEvent &event);
    void LoadModel();

    // The link's reports.
    void showReadings(const SensorLink::Batch &batch);
    void linkLost(const PortError &failure);
    void linkBack();
    void stillUnavailable(const PortError &failure);
    void recordingFailed(const QString &file, const QString &reason, const QString &message);
    // Writes the read-outs whose channels brought packets since they were last written.
    void showReadOuts();
    // The error box, once the handler that calls it has returned: a port's
    // handler does not wait for the operator.
    void showErrorLater(const QString &message);
    // One update request of the GL view: the frame the pacer lets through.
    void drawFrame();

    // The controls the handlers use, by their stored names.
    QGroupBox *GroupBox = nullptr;
    AutoSizeLabel *LabelKey = nullptr;
    QScrollBar *ScrollBarX = nullptr;
    QScrollBar *ScrollBarY = nullptr;
    QScrollBar *ScrollBarZ = nullptr;
    QCheckBox *CheckBoxRTS = nullptr;
    QCheckBox *CheckBoxDTR = nullptr;
    LedShape *ShapeDSR = nullptr;
    LedShape *ShapeCTS = nullptr;
    LedShape *ShapeRLSD = nullptr;
    QScrollBar *ScrollBarUpDown = nullptr;
    QScrollBar *ScrollBarLefRig = nullptr;
    QScrollBar *ScrollBarFar = nullptr;
    QScrollBar *ScrollBarAlfa = nullptr;
    QScrollBar *ScrollBarCentrX = nullptr;
    QScrollBar *ScrollBarCentrZ = nullptr;
    QScrollBar *ScrollBarCentrY = nullptr;
    QScrollBar *ScrollBarF = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    // The read-outs, by channel (SensorChannels): LabelX, LabelY, ... LabelFar.
    std::array<AutoSizeLabel *, SensorChannels::Count> m_readOuts{};
    // By channel: the channel whose read-out is to be written at the next frame
    // (null when it is up to date), and the number it is to show.
    std::array<const SensorChannels::Channel *, SensorChannels::Count> m_readOutsDue{};
    std::array<int, SensorChannels::Count> m_readOutShown{};

    SensorLink *m_link = nullptr;
    GLView *m_glView = nullptr;
    // Holds the view's native window in the client area; owns the view.
    QWidget *m_viewContainer = nullptr;
    FramePacer m_pacer{[this] { drawFrame(); }};
    ViewState m_view;
    // The model's normals and positions as read from fighter.gl; zero until LoadModel.
    ModelVertexArray ModelVertices{};
    quint8 m_alphaBlendValue = 255;
    bool m_saidNoOpacity = false;
    // The link's error box is up (or about to be), and the losses it has not shown.
    bool m_linkBoxOpen = false;
    int m_lossesWhileBoxOpen = 0;
    bool m_keyPreview = false;
    bool m_placed = false;
    // Whether the port ever opened: its first opening gets start-up's DTR off and RTS on.
    bool m_portOpened = false;
    bool m_saidNoModemLines = false;
};

// The one instance, set before its construction begins and valid until its destruction ends.
extern TfrmGL *frmGL;
