// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelPacket.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>

// One packet of a recording as the sensor's line brought it: its channel and
// value bytes and when its last byte came, in nanoseconds since the recording
// began. A capture's packets carry every channel byte the line had (0 and 7 to
// 254 among them, which apply nothing); a log's carry channels 1 to 6.
struct RecordedPacket
{
    qint64 timeNs = 0;
    quint8 channel = 0;
    quint8 value = 0;

    // Fed to a decoder, as the line carried it: marker, channel, value.
    [[nodiscard]] std::array<quint8, ChannelPacket::Size> bytes() const
    {
        return {ChannelPacket::Marker, channel, value};
    }
};
