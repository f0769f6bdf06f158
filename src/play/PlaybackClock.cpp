// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaybackClock.h"

#include <cmath>

// Computes the recording's time as the anchor's place plus the steady time since the anchor
// multiplied by the speed; while held, it is the anchor's place alone.
qint64 PlaybackClock::position(qint64 nowNs) const
{
    if (!m_running)
        return m_anchorPositionNs;
    return m_anchorPositionNs + qint64(std::llround(double(nowNs - m_anchorNs) * m_speed));
}

qint64 PlaybackClock::steadyTimeOf(qint64 positionNs, qint64 nowNs) const
{
    const qint64 ahead = positionNs - position(nowNs);
    if (!m_running || ahead <= 0)
        return nowNs;
    // Rounded up so as not to come too early: 1 ns ahead at speed 8 gives 1, not 0.
    return nowNs + qint64(std::ceil(double(ahead) / m_speed));
}

void PlaybackClock::start(qint64 nowNs)
{
    if (m_running)
        return;
    m_anchorNs = nowNs;
    m_running = true;
}

void PlaybackClock::stop(qint64 nowNs)
{
    if (!m_running)
        return;
    m_anchorPositionNs = position(nowNs);
    m_running = false;
}

void PlaybackClock::setSpeed(double speed, qint64 nowNs)
{
    // Written this way round, the test refuses NaN too.
    if (!(speed > 0.0))
        return;
    // Must come before m_speed changes: the time already run counts at the old speed.
    m_anchorPositionNs = position(nowNs);
    m_anchorNs = nowNs;
    m_speed = speed;
}

void PlaybackClock::setPosition(qint64 positionNs, qint64 nowNs)
{
    m_anchorPositionNs = positionNs;
    m_anchorNs = nowNs;
}
