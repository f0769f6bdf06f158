// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QtGlobal>

#include <memory>
#include <vector>

class TfrmGL;

// Watches the real window while it runs: every frame it swaps (from the update
// request that started it to the GL view's frameSwapped, with the value of one
// channel it showed) and every received-data event it handled. Times are
// CLOCK_MONOTONIC nanoseconds.
class FrameRecorder : public QObject
{
    Q_OBJECT

public:
    struct Frame
    {
        qint64 started = 0; // the window began handling its update request
        qint64 swapped = 0; // frameSwapped
        int shownValue = 0; // the channel's last value byte before the frame began
    };
    struct Event
    {
        qint64 handled = 0; // the window's received-data handler had returned
        int count = 0;      // bytes it read
    };

    // channel: the one whose value bytes the frames are told by (1 to 6).
    FrameRecorder(TfrmGL &window, int channel);
    ~FrameRecorder() override;

    void clear();
    [[nodiscard]] const std::vector<Frame> &frames() const { return m_frames; }
    [[nodiscard]] const std::vector<Event> &events() const { return m_events; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmGL &m_window;
    qint64 m_started = 0;
    int m_lastValue = 0;
    std::vector<Frame> m_frames;
    std::vector<Event> m_events;
};
