// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelPacket.h"

#include <QString>

// The sensor's serial line: 9600 baud, 8 data bits, no parity, one stop bit, no
// flow control. A byte takes 10 bits on the line (start bit, 8 data bits, stop
// bit), so the line carries 960 bytes or 320 channel packets a second at most:
// the pace of the simulated sensor and the rate the benchmarks call the line's
// limit.
namespace SensorLine {

constexpr int BitsPerSecond = 9600;
constexpr int DataBits = 8;
constexpr bool Parity = false;
constexpr int StopBits = 1;
constexpr int BitsPerByte = 1 + DataBits + (Parity ? 1 : 0) + StopBits;
constexpr int PacketsPerSecond = BitsPerSecond / BitsPerByte / ChannelPacket::Size;

// The settings in words: "9600 baud, 8 data bits, no parity, one stop bit".
[[nodiscard]] inline QString settingsInWords()
{
    static_assert(!Parity && StopBits == 1);
    return QStringLiteral("%1 baud, %2 data bits, no parity, one stop bit").arg(BitsPerSecond).arg(DataBits);
}

} // namespace SensorLine
