// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventLoop.h"
#include "GLView.h"
#include "MonotonicClock.h"

#include <QEvent>
#include <QObject>

#include <vector>

// What a view's frames take, from its update request to the swap, as the view
// handles them: what a frame costs. The frames are asked for by the benchmark,
// through the view's own requestUpdate. Needs attitude_view.
class FrameTimer : public QObject
{
public:
    explicit FrameTimer(GLView &view) : m_view(view)
    {
        view.installEventFilter(this);
        connect(&view, &GLView::frameSwapped, this, [this] {
            if (m_started)
                m_times.push_back(MonotonicClock::now() - m_started);
            m_started = 0;
        });
    }

    // count frames, each asked for once the last is swapped and, with a pace
    // (ns), no sooner than pace after the last was asked for; each one's time in ns.
    std::vector<qint64> frames(int count, qint64 pace = 0)
    {
        m_times.clear();
        qint64 next = MonotonicClock::now();
        for (int i = 0; i < count; ++i) {
            runUntilTime(next);
            next = MonotonicClock::now() + pace;
            const std::size_t before = m_times.size();
            m_view.requestUpdate();
            if (!runUntil([&] { return m_times.size() > before; }, 60000))
                break;
        }
        return m_times;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_view && event->type() == QEvent::UpdateRequest)
            m_started = MonotonicClock::now();
        return false;
    }

private:
    GLView &m_view;
    qint64 m_started = 0;
    std::vector<qint64> m_times;
};
