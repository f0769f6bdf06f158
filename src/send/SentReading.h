// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

// One packet as the tool applied it, as it is sent on: when, which channel and
// value byte, and what the six read-outs show after it (the log's columns).
struct SentReading
{
    static constexpr int Channels = 6;

    // When the packet was applied, UTC, in microseconds since 1970: the wall
    // clock read when sending started plus the steady clock's time since.
    qint64 utcMicroseconds = 0;
    // The steady clock's microseconds since sending started.
    qint64 sinceStartMicroseconds = 0;
    int channel = 0;     // 1 to 6
    quint8 received = 0; // the value byte, 0 to 254
    // What each read-out shows, channel 1 (X) first; none before its first packet.
    std::array<std::optional<qint32>, Channels> shown{};
};
