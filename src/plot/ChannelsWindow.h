// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelHistory.h"
#include "FramePacer.h"

#include <QString>
#include <QWidget>

#include <array>

class ChannelLanes;
class QAbstractButton;
class QCheckBox;
class QSpinBox;

// The channels window: a second top-level window with the six lanes
// (ChannelLanes) over the last T seconds, 2 to 120, and its own controls: pause
// and resume (the button, and Space anywhere in the window), the span, fit or
// full range, a button per lane that shows or hides it, "Save picture" (PNG)
// and "Save data" (the kept points as a log of decoded values, CSV).
//
// It draws at most once a refresh of its screen, and only when points came
// while it is shown and not paused: while nothing comes, nothing runs. Paused,
// the picture stays as it was and the history goes on filling; resuming shows
// the present. Shown again or back from minimised, its exposure draws the
// present. GUI thread only.
class ChannelsWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MinSpanSeconds = 2;
    static constexpr int MaxSpanSeconds = int(ChannelHistory::MaxSpan / ChannelHistory::NanosecondsPerSecond);
    static constexpr int DefaultSpanSeconds = 10;

    // history: the points shown, kept by the owner for the window's life.
    explicit ChannelsWindow(const ChannelHistory &history, QWidget *parent = nullptr);
    ~ChannelsWindow() override;

    // The read-outs' names (the lanes' labels and the lane buttons) and the
    // smallest and largest number each can show, channel 1 first.
    void setChannels(const std::array<QString, ChannelHistory::Channels> &names,
                     const std::array<std::pair<qint32, qint32>, ChannelHistory::Channels> &ranges);

    // Points have been added to the history: the lanes move on at the next
    // frame. viewFrameDue: a frame of the 3D view that shows the same packets
    // is on its way; the lanes wait for it (viewFrameDrawn), so that the view,
    // whose delay the operator sees, is drawn first.
    void pointsAdded(bool viewFrameDue = false);
    // The 3D view has swapped a frame: lanes that waited for it move on.
    void viewFrameDrawn();

    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const { return m_paused; }
    [[nodiscard]] ChannelLanes *lanes() const { return m_lanes; }

    // What the buttons do once their file dialog has a path; false, with
    // failed() emitted, when the file cannot be written.
    bool savePicture(const QString &path);
    bool saveData(const QString &path);

signals:
    // A file could not be written: the operator's message.
    void failed(const QString &message);

protected:
    void changeEvent(QEvent *event) override;

private:
    void setSpanSeconds(int seconds);
    void askForPicture();
    void askForData();
    // Whether a frame drawn now would be seen.
    [[nodiscard]] bool drawing() const;
    void requestFrame();

    const ChannelHistory &m_history;
    ChannelLanes *m_lanes = nullptr;
    QAbstractButton *m_pauseButton = nullptr;
    QSpinBox *m_spanBox = nullptr;
    QCheckBox *m_fitBox = nullptr;
    std::array<QAbstractButton *, ChannelHistory::Channels> m_laneButtons{};
    bool m_paused = false;
    // Points came that wait for the view's frame.
    bool m_waitingForView = false;
    FramePacer m_pacer;
};
