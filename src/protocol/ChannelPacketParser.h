#pragma once

#include "ChannelPacket.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// Finds the channel packets in a byte stream that may arrive cut anywhere: a
// packet split across reads is returned once its value byte arrives. A 255 starts
// a new packet wherever it stands (an unfinished one is dropped); bytes outside a
// packet are skipped. Every complete packet is returned, whatever its channel
// byte: telling good channels from bad is the caller's business.
class ChannelPacketParser
{
public:
    struct Packet
    {
        quint8 channel = 0;
        quint8 value = 0;
        friend bool operator==(const Packet &a, const Packet &b)
        {
            return a.channel == b.channel && a.value == b.value;
        }
    };

    // Takes one byte; returns the packet it completes, if it completes one.
    [[nodiscard]] std::optional<Packet> push(quint8 byte);

    // Takes bytes in order and calls onPacket(const Packet &) for each packet completed.
    template <typename OnPacket> void feed(QByteArrayView bytes, OnPacket &&onPacket)
    {
        for (const char c : bytes)
            if (const std::optional<Packet> packet = push(quint8(c)))
                onPacket(*packet);
    }

    // True while a packet has begun and is not yet complete.
    [[nodiscard]] bool inPacket() const { return m_state != State::Idle; }

private:
    enum class State : quint8
    {
        Idle,
        GotMarker,
        GotChannel,
    };

    State m_state = State::Idle;
    quint8 m_channel = 0;
};
