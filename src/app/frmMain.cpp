// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmMain.h"

#include "AutoSizeLabel.h"
#include "CaptureFile.h"
#include "ErrorBox.h"
#include "FormLayout.h"
#include "GLView.h"
#include "KeyStep.h"
#include "LargeBlocks.h"
#include "LedShape.h"
#include "ModelLocator.h"
#include "Operator.h"
#include "PanelScrollBar.h"
#include "PortAdvice.h"
#include "PortChoice.h"
#include "VirtualKey.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cstring>
#include <utility>

TfrmGL *frmGL = nullptr;

namespace {

const QSize OuterSize(FormLayout::OuterWidth, FormLayout::OuterHeight);

// Qt's platforms that set a top-level window's opacity; Wayland has none at all.
bool platformHasWindowOpacity()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
           platform == QLatin1String("cocoa");
}

QFont windowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

QFont verdanaBold16()
{
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// One control as its row of the stored settings gives it.
QWidget *makeControl(const FormLayout::Control &row, QWidget *parent)
{
    using FormLayout::Kind;
    const QString caption = QString::fromUtf8(row.caption);
    QWidget *widget = nullptr;
    switch (row.kind) {
    case Kind::GroupBox: {
        auto *box = new QGroupBox(parent);
        // Paints its own background, so the GL view below never shows through.
        box->setAutoFillBackground(true);
        setColour(box, QPalette::Window,
                  row.flags & FormLayout::Grey
                      ? QColor(FormLayout::PanelGrey, FormLayout::PanelGrey, FormLayout::PanelGrey)
                      : QColor(Qt::black));
        widget = box;
        break;
    }
    case Kind::Label:
        // Paints the panel's colour under its text itself: a see-through label
        // would have its parent repaint the whole group box beneath it at every
        // change of its caption, and the group box's frame is the costliest
        // thing the panel draws (the style loads its picture again each time).
        widget = new AutoSizeLabel(caption, parent);
        break;
    case Kind::Shape: {
        auto *led = new LedShape(parent);
        led->setBrushColor(Qt::red);
        widget = led;
        break;
    }
    case Kind::ScrollBar: {
        // Page and arrow clicks both move by 1.
        auto *bar =
            new PanelScrollBar(row.flags & FormLayout::Vertical ? Qt::Vertical : Qt::Horizontal, parent);
        bar->setRange(row.range.minimum, row.range.maximum);
        bar->setValue(row.range.position);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        widget = bar;
        break;
    }
    case Kind::CheckBox: {
        auto *box = new QCheckBox(caption, parent);
        box->setChecked(row.flags & FormLayout::Checked);
        widget = box;
        break;
    }
    case Kind::SpeedButton: {
        auto *button = new QToolButton(parent);
        button->setText(caption);
        button->setCheckable(row.flags & FormLayout::Toggle);
        button->setFocusPolicy(Qt::NoFocus);
        widget = button;
        break;
    }
    }
    widget->setObjectName(QLatin1String(row.name));
    // Sliders and check boxes not in the tab order still take the focus by a click.
    if (row.kind == Kind::ScrollBar || row.kind == Kind::CheckBox)
        widget->setFocusPolicy(row.flags & FormLayout::TabStop ? Qt::StrongFocus : Qt::ClickFocus);
    if (row.flags & FormLayout::RedVerdana) {
        widget->setFont(verdanaBold16());
        setColour(widget, row.kind == Kind::Label ? QPalette::WindowText : QPalette::ButtonText,
                  QColor(255, 0, 0));
    }
    if (auto *label = qobject_cast<AutoSizeLabel *>(widget)) {
        // Its size is its caption's, in its font.
        label->move(row.geometry.topLeft());
    } else {
        widget->setGeometry(row.geometry);
    }
    if (row.flags & FormLayout::Hidden)
        widget->hide();
    return widget;
}

} // namespace

TfrmGL::TfrmGL(const QString &portName, std::unique_ptr<CaptureFile> capture, const LinkWiring &wiring,
               QWidget *parent)
    : QWidget(parent)
{
    frmGL = this;
    m_link = new SensorLink(portName, std::move(capture), this);
    loadStoredSettings();
    // Attached only now, so that loading the stored settings fires nothing.
    attachHandlers();
    if (wiring)
        wiring(*this);
    guarded([this] { FormCreate(); });
}

TfrmGL::~TfrmGL()
{
    hide();
    guarded([this] { FormDestroy(); });
    // The controls go before the port, whose destruction at the very end drops the lines.
    delete GroupBox;
    delete GroupBox1;
    delete m_link;
    frmGL = nullptr;
}

void TfrmGL::loadStoredSettings()
{
    setObjectName(QLatin1String(FormLayout::Window));
    setWindowTitle(QStringLiteral("Позиционирование от датчика координат "));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(windowFont());
    setColour(this, QPalette::Window, Qt::black);
    setAutoFillBackground(true);
    resize(OuterSize);

    QWidget *previousTabStop = nullptr;
    for (const FormLayout::Control &row : FormLayout::Controls) {
        QWidget *parent = std::strcmp(row.parent, FormLayout::Window) == 0 ? this : control(row.parent);
        QWidget *widget = makeControl(row, parent);
        if (row.flags & FormLayout::TabStop) {
            if (previousTabStop)
                setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
    }

    GroupBox = control<QGroupBox>("GroupBox");
    LabelKey = control<AutoSizeLabel>("LabelKey");
    ScrollBarX = control<QScrollBar>("ScrollBarX");
    ScrollBarY = control<QScrollBar>("ScrollBarY");
    ScrollBarZ = control<QScrollBar>("ScrollBarZ");
    CheckBoxRTS = control<QCheckBox>("CheckBoxRTS");
    CheckBoxDTR = control<QCheckBox>("CheckBoxDTR");
    ShapeDSR = control<LedShape>("ShapeDSR");
    ShapeCTS = control<LedShape>("ShapeCTS");
    ShapeRLSD = control<LedShape>("ShapeRLSD");
    ScrollBarUpDown = control<QScrollBar>("ScrollBarUpDown");
    ScrollBarLefRig = control<QScrollBar>("ScrollBarLefRig");
    ScrollBarFar = control<QScrollBar>("ScrollBarFar");
    ScrollBarAlfa = control<QScrollBar>("ScrollBarAlfa");
    ScrollBarCentrX = control<QScrollBar>("ScrollBarCentrX");
    ScrollBarCentrZ = control<QScrollBar>("ScrollBarCentrZ");
    ScrollBarCentrY = control<QScrollBar>("ScrollBarCentrY");
    ScrollBarF = control<QScrollBar>("ScrollBarF");
    GroupBox1 = control<QGroupBox>("GroupBox1");
    SpeedButton2 = control<QToolButton>("SpeedButton2");
    SpeedButton1 = control<QToolButton>("SpeedButton1");
    for (const SensorChannels::Channel &channel : SensorChannels::All)
        m_readOuts[std::size_t(channel.number - 1)] = control<AutoSizeLabel>(channel.label);
}

void TfrmGL::attachHandlers()
{
    connect(ScrollBarAlfa, &QScrollBar::valueChanged, this,
            [this] { guarded([this] { ScrollBarAlfaChange(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { guarded([this] { SpeedButton1Click(); }); });
    // toggled, not clicked: the panel follows the button however its state
    // changes, by a click or by an assistive tool's toggle action.
    connect(SpeedButton2, &QToolButton::toggled, this, [this] { guarded([this] { SpeedButton2Click(); }); });

    const auto command = [this](QScrollBar *bar, void (TfrmGL::*change)()) {
        connect(bar, &QScrollBar::valueChanged, this,
                [this, change] { guarded([this, change] { (this->*change)(); }); });
    };
    command(ScrollBarX, &TfrmGL::ScrollBarXChange);
    command(ScrollBarY, &TfrmGL::ScrollBarYChange);
    command(ScrollBarZ, &TfrmGL::ScrollBarZChange);
    command(ScrollBarUpDown, &TfrmGL::ScrollBarUpDownChange);
    command(ScrollBarLefRig, &TfrmGL::ScrollBarLefRigChange);
    command(ScrollBarFar, &TfrmGL::ScrollBarFarChange);
    // toggled: by the operator or by code, never for the tick the box already has.
    connect(CheckBoxRTS, &QCheckBox::toggled, this, [this] { guarded([this] { CheckBoxRTSClick(); }); });
    connect(CheckBoxDTR, &QCheckBox::toggled, this, [this] { guarded([this] { CheckBoxDTRClick(); }); });

    // The decoder's settings are the panel's sliders as they stand.
    m_link->setWindowLength(ScrollBarF->value());
    m_link->setTrimX(ScrollBarCentrX->value());
    m_link->setTrimY(ScrollBarCentrY->value());
    m_link->setTrimZ(ScrollBarCentrZ->value());
    connect(ScrollBarF, &QScrollBar::valueChanged, m_link, &SensorLink::setWindowLength);
    connect(ScrollBarCentrX, &QScrollBar::valueChanged, m_link, &SensorLink::setTrimX);
    connect(ScrollBarCentrY, &QScrollBar::valueChanged, m_link, &SensorLink::setTrimY);
    connect(ScrollBarCentrZ, &QScrollBar::valueChanged, m_link, &SensorLink::setTrimZ);

    // What the link reports; none of these throws.
    connect(m_link, &SensorLink::readingsApplied, this, &TfrmGL::showReadings);
    connect(m_link, &SensorLink::trimsReapplied, this, &TfrmGL::showReadings);
    connect(m_link, &SensorLink::ctsChanged, this, &TfrmGL::SetLedCTS);
    connect(m_link, &SensorLink::dsrChanged, this, &TfrmGL::SetLedDSR);
    connect(m_link, &SensorLink::rlsdChanged, this, &TfrmGL::SetLedRLSD);
    connect(m_link, &SensorLink::linkLost, this, &TfrmGL::linkLost);
    connect(m_link, &SensorLink::linkBack, this, &TfrmGL::linkBack);
    connect(m_link, &SensorLink::stillUnavailable, this, &TfrmGL::stillUnavailable);
    connect(m_link, &SensorLink::recordingFailed, this, &TfrmGL::recordingFailed);
    // Commands never wait for a stalled line: said once when they start being dropped.
    connect(m_link, &SensorLink::opened, this, &TfrmGL::openedLate);
    connect(m_link, &SensorLink::openFailed, this, &TfrmGL::openFailedLate);
    connect(m_link, &SensorLink::commandsDropped, this,
            [this] { Operator::say(PortAdvice::commandsDropped(m_link->devicePath())); });
    connect(m_link, &SensorLink::commandsTakenAgain, this,
            [this] { Operator::say(PortAdvice::commandsTakenAgain(m_link->devicePath())); });
}

void TfrmGL::FormCreate()
{
    // The GL view stands for the device and rendering contexts: a native window
    // of its own that fills the client area. Its context is made when it is
    // first exposed; the view then enables lighting, light 0 and the depth test
    // once.
    m_glView = new GLView(m_view);
    m_glView->setObjectName(QStringLiteral("GLView"));
    m_viewContainer = QWidget::createWindowContainer(m_glView, this);
    m_viewContainer->setObjectName(QStringLiteral("GLViewContainer"));
    m_viewContainer->setFocusPolicy(Qt::NoFocus);
    m_viewContainer->setGeometry(rect());
    if (GLView::platformStacksChildWindows()) {
        // A native window of its own, so that the view is clipped and stacked as
        // one window among the group boxes' (below).
        m_viewContainer->setAttribute(Qt::WA_NativeWindow);
        // A native window covers whatever its parent draws: the group boxes lie
        // above the view only as native windows themselves, stacked over it.
        GroupBox->setAttribute(Qt::WA_NativeWindow);
        GroupBox1->setAttribute(Qt::WA_NativeWindow);
    } else {
        // Nothing native but the view, a direct child of the top-level (Wayland: a
        // subsurface of a surface with a buffer, or it is never shown), which
        // leaves the group boxes' places see-through (stackViewUnderPanels).
        GroupBox->installEventFilter(this);
        GroupBox1->installEventFilter(this);
        // weston shows a subsurface whose first frame came after its parent's
        // last commit only from the parent's next commit on: a repaint of the
        // client area makes one.
        connect(m_glView, &GLView::firstFrameSwapped, m_viewContainer, qOverload<>(&QWidget::update));
    }
    stackViewUnderPanels();
    connect(m_glView, &GLView::frameSwapped, this, [this] { m_pacer.frameDrawn(); });
    // Not before: start-up makes and frees many large blocks, which glibc's own
    // threshold serves from the heap instead of mapping and faulting in each.
    connect(m_glView, &GLView::firstFrameSwapped, this, KeepLargeBlocksMapped, Qt::SingleShotConnection);
    m_glView->installEventFilter(this);

    m_view = ViewState{};
    LoadModel();

    SetLedCTS(false);
    SetLedDSR(false);
    SetLedRLSD(false);
    // A failure here ends start-up, as any other step's would: key preview stays off.
    if (!m_link->portName().isEmpty()) {
        PortError failure = openPort();
        // One that opens in the background is set up when it has (openedLate).
        if (!failure.failed() && !m_link->isOpening())
            failure = setUpOpenedPort();
        if (failure.failed()) {
            ErrorBox::show(failure.message());
            return;
        }
    }

    m_keyPreview = true;
}

// Open, and when it fails, a word on standard error beside the error box: why
// in plain words, which ports there are and how to pick one, and whether the
// tool waits for it: a missing port is waited for, and opened when it comes.
PortError TfrmGL::openPort()
{
    const PortError failure = m_link->open();
    if (failure.failed())
        sayOpenFailed(failure);
    return failure;
}

void TfrmGL::sayOpenFailed(const PortError &failure)
{
    const bool missing = failure.kind() == PortError::Kind::Missing;
    const PortAdvice::Next next = m_link->waitingForPort() ? PortAdvice::Next::Wait
                                  : missing                ? PortAdvice::Next::NeverWaitPty
                                                           : PortAdvice::Next::GiveUp;
    Operator::say(PortAdvice::openFailed(m_link->portName(), m_link->devicePath(), failure.kind(), next,
                                         PortChoice::available(), failure.holders()));
}

// A port that opens in the background (a network port) has opened after
// start-up went on: start-up's steps for an opened port, as if it had opened then.
void TfrmGL::openedLate()
{
    showFailure(setUpOpenedPort());
    emit portOpened();
}

// ... or it has not: what start-up would have said and shown, from the event
// loop, so that the port's event does not wait for the operator.
void TfrmGL::openFailedLate(const PortError &failure)
{
    sayOpenFailed(failure);
    QMetaObject::invokeMethod(
        this, [message = failure.message()] { ErrorBox::show(message); }, Qt::QueuedConnection);
}

void TfrmGL::linkBack()
{
    Operator::say(PortAdvice::back(m_link->devicePath()));
    showFailure(setUpOpenedPort());
    emit portOpened();
}

void TfrmGL::stillUnavailable(const PortError &failure)
{
    Operator::say(PortAdvice::stillUnavailable(m_link->devicePath(), failure.kind(), failure.holders(),
                                               PortChoice::available()));
}

void TfrmGL::showFailure(const PortError &failure)
{
    if (failure.failed())
        ErrorBox::show(failure.message());
}

// The lines as the check boxes show them, the indicators read afresh. The first
// opening, at start-up or later for a port that was missing then, gets the
// start-up's own steps first: DTR off, RTS on. The first failure ends it.
PortError TfrmGL::setUpOpenedPort()
{
    if (!m_portOpened) {
        m_portOpened = true;
        const QSignalBlocker dtr(CheckBoxDTR);
        const QSignalBlocker rts(CheckBoxRTS);
        CheckBoxDTR->setChecked(false);
        CheckBoxRTS->setChecked(true);
    }
    if (PortError failure = m_link->setDtr(CheckBoxDTR->isChecked()); failure.failed())
        return failure;
    if (PortError failure = m_link->setRts(CheckBoxRTS->isChecked()); failure.failed())
        return failure;
    return m_link->readLines();
}

void TfrmGL::LoadModel()
{
    // The working directory first, as the tool has always looked there, then the
    // installed data folder and the program's own folder. A missing or damaged file
    // costs the picture, never the start-up: one line on standard error says where
    // the file was looked for, or which file and what was wrong.
    const QStringList places =
        ModelLocator::places(QDir::currentPath(), QCoreApplication::applicationDirPath());
    const QString path = ModelLocator::find(places);
    if (path.isEmpty()) {
        Operator::say(ModelLocator::describeMissing(Operator::shown(places)));
    } else {
        const ModelFile::Result result = ModelFile::load(path, ModelVertices);
        if (result.fault != ModelFile::Fault::None)
            Operator::say(ModelFile::describe(Operator::shown(QDir::toNativeSeparators(path)), result));
    }
    m_glView->setModel(&ModelVertices);
}

void TfrmGL::FormDestroy()
{
    if (!m_glView)
        return;
    // Display list first. Deleting the container destroys the view's surface,
    // the view letting its context go just before; then the view itself goes.
    m_glView->releaseModel();
    delete m_viewContainer;
    m_viewContainer = nullptr;
    m_glView = nullptr;
}

void TfrmGL::FormResize()
{
    RepaintRequest();
}

void TfrmGL::RepaintRequest()
{
    emit repaintRequested();
    const QScreen *shownOn = screen();
    m_pacer.setInterval(FramePacer::intervalFor(shownOn ? shownOn->refreshRate() : 0));
    m_pacer.request();
}

bool TfrmGL::frameDue() const
{
    return m_glView && m_glView->isExposed() && (m_pacer.pending() || m_pacer.waiting());
}

void TfrmGL::drawFrame()
{
    if (m_glView)
        m_glView->requestUpdate();
}

void TfrmGL::ScrollBarAlfaChange()
{
    // Kept in 8 bits: 120 at the top of the slider, 247 at the bottom.
    const auto value = quint8(ScrollBarAlfa->value() + 120);
    if (value == m_alphaBlendValue)
        return;
    m_alphaBlendValue = value;
    // Where the platform has no window opacity, the window stays opaque; Qt
    // would warn at every move.
    if (platformHasWindowOpacity()) {
        setWindowOpacity(value / 255.0);
    } else if (!m_saidNoOpacity) {
        m_saidNoOpacity = true;
        Operator::say(QStringLiteral("the %1 platform has no window opacity: the transparency slider "
                                     "leaves the window opaque")
                          .arg(QGuiApplication::platformName()));
    }
}

void TfrmGL::SpeedButton1Click()
{
    ScrollBarCentrZ->setValue(-11);
    ScrollBarCentrX->setValue(36);
}

void TfrmGL::SpeedButton2Click()
{
    const bool shown = SpeedButton2->isChecked();
    // Qt leaves the focus on a control it hides when nothing else can take it,
    // and the hidden trims would go on taking keys: the window takes it back.
    if (QWidget *focus = focusWidget(); !shown && focus && GroupBox->isAncestorOf(focus))
        focus->clearFocus();
    GroupBox->setVisible(shown);
}

namespace {
// The off colour of the indicators: the platform's nearest to an active title bar.
QColor offColour()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}
} // namespace

void TfrmGL::SetLedCTS(bool on)
{
    ShapeCTS->setBrushColor(on ? QColor(255, 0, 0) : offColour());
}

void TfrmGL::SetLedDSR(bool on)
{
    ShapeDSR->setBrushColor(on ? QColor(0, 128, 0) : offColour());
}

void TfrmGL::SetLedRLSD(bool on)
{
    ShapeRLSD->setBrushColor(on ? QColor(0, 0, 255) : offColour());
}

void TfrmGL::CheckBoxRTSClick()
{
    showFailure(m_link->setRts(CheckBoxRTS->isChecked()));
    sayIfNoModemLines();
}

void TfrmGL::CheckBoxDTRClick()
{
    showFailure(m_link->setDtr(CheckBoxDTR->isChecked()));
    sayIfNoModemLines();
}

void TfrmGL::sayIfNoModemLines()
{
    if (m_saidNoModemLines || !m_link->isOpen() || m_link->hasModemLines())
        return;
    m_saidNoModemLines = true;
    Operator::say(tr("the port %1 carries the line's bytes alone, no modem lines: switching RTS or DTR "
                     "changes nothing there (rfc2217:// carries them)")
                      .arg(Operator::shown(m_link->devicePath())));
}

// The port has closed itself: the link failed while the program ran. The
// indicators go off, the error box says so (when the event loop next runs, so
// that the port does not wait for the operator) and the link waits for the port
// to come back.
void TfrmGL::linkLost(const PortError &failure)
{
    const QString message = failure.message();
    SetLedCTS(false);
    SetLedDSR(false);
    SetLedRLSD(false);
    Operator::say(PortAdvice::lost(m_link->devicePath(), message,
                                   m_link->waitingForPort() ? PortAdvice::Next::Wait
                                                            : PortAdvice::Next::NeverWaitPty));
    // One box at a time: a flapping line would stack a box for every loss, each
    // with a nested event loop of its own, while the operator reads the first.
    if (m_linkBoxOpen) {
        ++m_lossesWhileBoxOpen;
        Operator::say(QStringLiteral("the port's error box is still open: %1 more %2 since it opened")
                          .arg(m_lossesWhileBoxOpen)
                          .arg(m_lossesWhileBoxOpen == 1 ? QStringLiteral("loss") : QStringLiteral("losses")));
        return;
    }
    m_linkBoxOpen = true;
    m_lossesWhileBoxOpen = 0;
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            const QPointer<TfrmGL> window(this);
            ErrorBox::show(message);
            if (window)
                m_linkBoxOpen = false;
        },
        Qt::QueuedConnection);
}

// The value byte is the low byte of the position; over 0 to 255 the position itself.
void TfrmGL::ScrollBarXChange()
{
    PacketToPort(1, quint8(ScrollBarX->value()));
}

void TfrmGL::ScrollBarYChange()
{
    PacketToPort(2, quint8(ScrollBarY->value()));
}

void TfrmGL::ScrollBarZChange()
{
    PacketToPort(3, quint8(ScrollBarZ->value()));
}

void TfrmGL::ScrollBarUpDownChange()
{
    PacketToPort(4, quint8(ScrollBarUpDown->value()));
}

void TfrmGL::ScrollBarLefRigChange()
{
    PacketToPort(5, quint8(ScrollBarLefRig->value()));
}

void TfrmGL::ScrollBarFarChange()
{
    PacketToPort(6, quint8(ScrollBarFar->value()));
}

void TfrmGL::PacketToPort(quint8 channel, quint8 value)
{
    showFailure(m_link->sendPacket(channel, value));
}

void TfrmGL::OneBaitToPort(char value)
{
    showFailure(m_link->sendByte(value));
}

// Each packet writes its channel's view-state field in turn; a read-out takes
// the newest of its channel's numbers when the next frame starts, with the view,
// so that it is repainted at most once a frame however fast packets come. One
// repaint request per event, whether a packet came or not.
void TfrmGL::showReadings(const SensorLink::Batch &batch)
{
    for (const AppliedPacket &packet : batch.packets) {
        const SensorChannels::Channel &channel = SensorChannels::of(packet.channel);
        m_view.*channel.field = packet.value;
        m_readOutsDue[std::size_t(channel.number - 1)] = &channel;
        m_readOutShown[std::size_t(channel.number - 1)] = packet.shown;
    }
    // A view that is not on screen draws no frames: the read-outs cannot wait for one.
    if (!m_glView || !m_glView->isExposed())
        showReadOuts();
    RepaintRequest();
}

void TfrmGL::showReadOuts()
{
    for (std::size_t i = 0; i < m_readOutsDue.size(); ++i) {
        if (const SensorChannels::Channel *channel = std::exchange(m_readOutsDue[i], nullptr))
            m_readOuts[i]->setText(SensorChannels::caption(*channel, m_readOutShown[i]));
    }
}

void TfrmGL::recordingFailed(const QString &file, const QString &reason, const QString &message)
{
    Operator::say(QStringLiteral("recording to %1 stopped: %2").arg(Operator::shown(file), reason));
    showErrorLater(message);
}

void TfrmGL::showErrorLater(const QString &message)
{
    QMetaObject::invokeMethod(
        this, [message] { ErrorBox::show(message); }, Qt::QueuedConnection);
}

void TfrmGL::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_viewContainer)
        m_viewContainer->setGeometry(rect());
    guarded([this] { FormResize(); });
}

void TfrmGL::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The view's window is made as the container is first shown, above the
    // group boxes made before it.
    stackViewUnderPanels();
    // Key events reach the native window once per key-down, before Qt hands
    // them to the focused control and on to its parents; the window's own
    // events only, so an error box's keys are never seen. Installing again
    // after the native window was recreated is harmless.
    if (QWindow *native = windowHandle())
        native->installEventFilter(this);
    if (m_placed)
        return;
    m_placed = true;
    placeOnScreen();
    // Window managers report the frame only once the window is mapped; then the
    // outer size can be made the stored one.
    QTimer::singleShot(0, this, [this] {
        const QSize frame = frameGeometry().size() - size();
        if (frame.width() <= 0 && frame.height() <= 0)
            return;
        resize(OuterSize - frame);
        placeOnScreen();
    });
}

void TfrmGL::stackViewUnderPanels()
{
    if (!m_viewContainer)
        return;
    // Widgets stack so, native or not: the group boxes take the clicks.
    m_viewContainer->lower();
    GroupBox->raise();
    GroupBox1->raise();
    if (GLView::platformStacksChildWindows())
        return;
    QRegion panels;
    for (const QWidget *box : {static_cast<QWidget *>(GroupBox), static_cast<QWidget *>(GroupBox1)})
        if (!box->isHidden())
            panels += box->geometry().translated(-m_viewContainer->pos());
    m_glView->setSeeThrough(panels);
}

void TfrmGL::placeOnScreen()
{
    const QScreen *target = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!target)
        return;
    QRect outer = frameGeometry();
    outer.moveCenter(target->availableGeometry().center());
    move(outer.topLeft());
}

bool TfrmGL::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == GroupBox || watched == GroupBox1) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            stackViewUnderPanels();
            break;
        default:
            break;
        }
    }
    // A frame starts: the read-outs show what it shows.
    if (event->type() == QEvent::UpdateRequest && watched == m_glView)
        showReadOuts();
    if (event->type() == QEvent::KeyPress && watched == windowHandle())
        previewKeyDown(*static_cast<QKeyEvent *>(event));
    // Never consumed: the key goes on to the focused control unchanged.
    return QWidget::eventFilter(watched, event);
}

void TfrmGL::previewKeyDown(const QKeyEvent &event)
{
    // An open popup (a scroll bar's menu) or a keyboard grab takes the key, not the window.
    if (QApplication::activePopupWidget())
        return;
    if (QWidget *grabber = QWidget::keyboardGrabber(); grabber && grabber->window() != this)
        return;
    if (!m_keyPreview) {
        const QWidget *focus = focusWidget();
        if (focus && GroupBox->isAncestorOf(focus))
            return;
    }
    quint16 key = VirtualKey::fromKeyEvent(event);
    const Qt::KeyboardModifiers shift = event.modifiers();
    guarded([&] { FormKeyDown(key, shift); });
}

void TfrmGL::FormKeyDown(quint16 &Key, Qt::KeyboardModifiers Shift)
{
    KeyBoard(Key, Shift);
}

void TfrmGL::KeyBoard(quint16 Key, Qt::KeyboardModifiers)
{
    LabelKey->setText(QString::number(Key));
    if (KeyStep::apply(Key, m_view) == KeyStep::Action::Close) {
        close();
        return;
    }
    RepaintRequest();
}
