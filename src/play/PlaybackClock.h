// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <array>

// Where a recording being played stands, in the recording's own time, against
// the steady clock: running at a speed, or held. Pure: every call takes the
// steady clock's time (nanoseconds) from its caller.
class PlaybackClock
{
public:
    // The speeds the player offers, slowest first.
    static constexpr std::array<double, 6> Speeds{0.25, 0.5, 1.0, 2.0, 4.0, 8.0};

    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] double speed() const { return m_speed; }

    // The recording's time (ns) at the steady clock's nowNs.
    [[nodiscard]] qint64 position(qint64 nowNs) const;
    // When, on the steady clock, a running clock reaches positionNs; now for a
    // place already passed.
    [[nodiscard]] qint64 steadyTimeOf(qint64 positionNs, qint64 nowNs) const;

    void start(qint64 nowNs);
    void stop(qint64 nowNs);
    // From nowNs on the recording's time moves speed times as fast as the
    // steady clock's (one of Speeds, or any above 0).
    void setSpeed(double speed, qint64 nowNs);
    void setPosition(qint64 positionNs, qint64 nowNs);

private:
    bool m_running = false;
    double m_speed = 1.0;
    // The recording's time at the steady clock's m_anchorNs.
    qint64 m_anchorPositionNs = 0;
    qint64 m_anchorNs = 0;
};
