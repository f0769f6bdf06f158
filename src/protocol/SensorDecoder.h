// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelPacketParser.h"
#include "MovingAverage.h"
#include "SensorReadings.h"

#include <QByteArrayView>

#include <array>
#include <optional>

// Turns the sensor's channel packets (255, channel 1 to 6, value 0 to 254) into
// the view-state values and read-out numbers of SensorReadings.
//
// ChannelPacketParser finds the packets and the decoder applies them. Its scan
// state lives on between feeds: bytes may arrive cut anywhere, and a packet split
// across reads is applied once, when its last byte arrives. Every complete packet
// is applied, in the order received. A 255 starts a new packet wherever it
// stands; a packet whose channel is 0 or 7 to 254 is consumed and applies
// nothing; bytes outside a packet are skipped.
//
// Channels 1 and 3 pass through their moving averages, historyX and historyZ,
// named after their read-outs "X" and "Z" (channel 3 writes AngleY: see
// SensorChannels); channels 1, 2 and 3 are shifted by their trims. Integer arithmetic is signed
// 32-bit; channels 4 to 6 are computed in double and rounded to float once.
//
// Not thread-safe; the link feeds it on the GUI thread. feed() allocates nothing.
class SensorDecoder
{
public:
    // What the control panel says at the time of a read.
    struct Settings
    {
        int windowLength = MovingAverage::MinLength; // N of both averages; clamped to 2..10000
        int trimX = 0;                               // channel 1
        int trimY = 0;                               // channel 2
        int trimZ = 0;                               // channel 3
    };

    using ScanState = ChannelPacketParser::State;

    // The angles channels 1, 2 and 3 give, in degrees, from the channel's average
    // (1 and 3) or value (2) and its trim.
    [[nodiscard]] static constexpr qint32 angleX(qint32 average, int trimX)
    {
        return 2 * (average - 127 - 150 + trimX) + 180;
    }
    [[nodiscard]] static constexpr qint32 angleZ(qint32 value, int trimY) { return value - 127 + trimY; }
    [[nodiscard]] static constexpr qint32 angleY(qint32 average, int trimZ)
    {
        return 2 * (average - 127 + trimZ);
    }

    // Scans bytes on from where the last feed stopped and applies each packet
    // completed on the way, recording what it wrote in readings (which the
    // caller clears once per event; several feeds may share one).
    void feed(QByteArrayView bytes, const Settings &settings, SensorReadings &readings);

    // As above, calling onApplied(const AppliedPacket &) for every packet applied,
    // in order, instead of keeping the last one of each channel.
    template <typename OnApplied>
    void feed(QByteArrayView bytes, const Settings &settings, OnApplied &&onApplied)
    {
        const int windowLength = clampedLength(settings.windowLength);
        m_parser.feed(bytes, [&](const ChannelPacketParser::Packet &packet) {
            ++m_packets;
            AppliedPacket applied;
            if (apply(packet.channel, packet.value, windowLength, settings, applied))
                onApplied(applied);
        });
    }

    // The angle channel 1, 2 or 3 gives now with trim, as its packets compute it:
    // from its moving average over windowLength as it stands (1 and 3; the length
    // clamped as feed clamps it) or from its last value (2), adding no sample.
    // None before the channel's first packet, and for any other channel.
    [[nodiscard]] std::optional<qint32> angleNow(int channel, int trim, int windowLength) const;

    // Channels 1, 2 and 3 as they stand now with settings' trims and length:
    // onApplied(const AppliedPacket &) for each channel that has had a packet, in
    // channel order, with the angle and read-out number angleNow gives and its
    // last value as received. Nothing is added to the averages.
    template <typename OnApplied> void reapplyTrims(const Settings &settings, OnApplied &&onApplied) const
    {
        const int trims[] = {settings.trimX, settings.trimY, settings.trimZ};
        for (int channel = 1; channel <= 3; ++channel) {
            const std::optional<qint32> angle = angleNow(channel, trims[channel - 1], settings.windowLength);
            if (!angle)
                continue;
            AppliedPacket applied;
            applied.channel = quint8(channel);
            applied.received = *lastValue(channel);
            applied.value = float(*angle);
            // Channel 2's read-out shows the byte received, the others their angle.
            applied.shown = channel == 2 ? qint32(applied.received) : *angle;
            onApplied(applied);
        }
    }

    // Forgets a packet begun and not finished: what comes next is from a new
    // connection and cannot finish it. The histories and the count stay.
    void dropPartialPacket() { m_parser = ChannelPacketParser(); }

    [[nodiscard]] ScanState scanState() const { return m_parser.state(); }
    // The channel byte of the packet waiting for its value (GotChannel only).
    [[nodiscard]] quint8 pendingChannel() const { return m_parser.pendingChannel(); }
    // Complete packets found so far, whatever their channel byte; those of
    // channels 1 to 6 were applied. Long runs compare it with what the device sent.
    [[nodiscard]] quint64 packets() const { return m_packets; }
    // The value byte of the channel's last packet, 1 to 6; none before its first.
    [[nodiscard]] std::optional<quint8> lastValue(int channel) const;
    [[nodiscard]] const MovingAverage &historyX() const { return m_historyX; }
    [[nodiscard]] const MovingAverage &historyZ() const { return m_historyZ; }

private:
    [[nodiscard]] static int clampedLength(int windowLength);
    // False for a channel that does not exist: the packet changes nothing.
    [[nodiscard]] bool apply(quint8 channel, quint8 value, int windowLength, const Settings &settings,
                             AppliedPacket &applied);

    ChannelPacketParser m_parser;
    quint64 m_packets = 0;
    MovingAverage m_historyX;
    MovingAverage m_historyZ;
    // Indexed by channel; -1 until its first packet.
    std::array<qint16, SensorReadings::Channels + 1> m_lastValue{-1, -1, -1, -1, -1, -1, -1};
};
