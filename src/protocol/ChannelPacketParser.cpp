#include "ChannelPacketParser.h"

std::optional<ChannelPacketParser::Packet> ChannelPacketParser::push(quint8 byte)
{
    if (byte == ChannelPacket::Marker) {
        m_state = State::GotMarker;
        return std::nullopt;
    }
    switch (m_state) {
    case State::Idle:
        break;
    case State::GotMarker:
        m_channel = byte;
        m_state = State::GotChannel;
        break;
    case State::GotChannel:
        m_state = State::Idle;
        return Packet{m_channel, byte};
    }
    return std::nullopt;
}
