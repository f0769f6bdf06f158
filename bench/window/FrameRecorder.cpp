// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameRecorder.h"

#include "GLView.h"
#include "LinkPort.h"
#include "MonotonicClock.h"
#include "SensorLink.h"
#include "frmMain.h"

#include <QEvent>

FrameRecorder::FrameRecorder(TfrmGL &window, int channel) : m_window(window)
{
    m_frames.reserve(100000);
    m_events.reserve(100000);
    // The view's update requests are where a frame starts: the paint and the
    // swap both run inside their handling.
    window.glView()->installEventFilter(this);
    // The value a frame shows is the last its channel's packets brought before
    // it drew, those read as it started included.
    connect(window.glView(), &GLView::frameSwapped, this, [this] {
        m_frames.push_back({m_started, MonotonicClock::now(), m_lastValue});
    });
    connect(&window.link(), &SensorLink::readingsApplied, this,
            [this, channel](const SensorLink::Batch &batch) {
                for (const AppliedPacket &packet : batch.packets)
                    if (packet.channel == channel)
                        m_lastValue = packet.received;
            });
    // After the link's own slot, once it has returned.
    connect(serialPortOf(window.link()), &SerialPort::received, this, [this](int count) {
        m_events.push_back({MonotonicClock::now(), count});
    });
}

FrameRecorder::~FrameRecorder() = default;

void FrameRecorder::clear()
{
    m_frames.clear();
    m_events.clear();
}

bool FrameRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest && watched == m_window.glView()) {
        m_started = MonotonicClock::now();
    }
    return QObject::eventFilter(watched, event);
}
