// SPDX-License-Identifier: GPL-3.0-or-later
#include "OscBundle.h"

#include "SensorChannels.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace {

// NTP counts from 1900, Unix from 1970: 70 years with 17 leap days.
constexpr quint64 SecondsFrom1900To1970 = 2'208'988'800ULL;

void appendString(QByteArray &out, const char *text)
{
    const std::size_t length = std::strlen(text);
    out.append(text, qsizetype(length));
    // One NUL at least, up to the next multiple of 4.
    const std::size_t padding = 4 - length % 4;
    out.append(qsizetype(padding), '\0');
}

void appendBig32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendBig64(QByteArray &out, quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, 8);
}

} // namespace

OscBundle::OscBundle(QByteArray &out, qint64 utcMicroseconds) : m_out(out)
{
    appendString(m_out, "#bundle");
    appendBig64(m_out, timeTag(utcMicroseconds));
}

quint64 OscBundle::timeTag(qint64 utcMicroseconds)
{
    const quint64 micro = utcMicroseconds < 0 ? 0 : quint64(utcMicroseconds);
    const quint64 seconds = micro / 1'000'000 + SecondsFrom1900To1970;
    // The fraction in 2^-32 s, rounded down: 500000 us is 0x80000000.
    const quint64 fraction = ((micro % 1'000'000) << 32) / 1'000'000;
    return (seconds << 32) | fraction;
}

void OscBundle::startElement(const char *address, const char *typeTags)
{
    m_elementStart = m_out.size();
    appendBig32(m_out, 0);
    appendString(m_out, address);
    appendString(m_out, typeTags);
}

void OscBundle::finishElement()
{
    const quint32 size = quint32(m_out.size() - m_elementStart - 4);
    qToBigEndian(size, m_out.data() + m_elementStart);
}

void OscBundle::addFloat(const char *address, float value)
{
    startElement(address, ",f");
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendBig32(m_out, bits);
    finishElement();
}

void OscBundle::addIntegers(const char *address, qint32 first, qint32 second)
{
    startElement(address, ",ii");
    appendBig32(m_out, quint32(first));
    appendBig32(m_out, quint32(second));
    finishElement();
}

void OscBundle::addDouble(const char *address, double value)
{
    startElement(address, ",d");
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendBig64(m_out, bits);
    finishElement();
}

void OscBundle::appendReading(QByteArray &out, const SentReading &reading)
{
    static_assert(SensorChannels::Count == SentReading::Channels);
    // Made once from the channel table, so that sending builds no strings.
    static const std::array<QByteArray, SentReading::Channels> readOutAddresses = [] {
        std::array<QByteArray, SentReading::Channels> addresses;
        for (const SensorChannels::Channel &channel : SensorChannels::All)
            addresses[std::size_t(channel.number - 1)] = QByteArrayLiteral("/attitude/") + channel.readOut;
        return addresses;
    }();
    OscBundle bundle(out, reading.utcMicroseconds);
    for (std::size_t i = 0; i < readOutAddresses.size(); ++i) {
        if (const std::optional<qint32> &shown = reading.shown[i])
            bundle.addFloat(readOutAddresses[i].constData(), float(*shown));
    }
    bundle.addIntegers("/attitude/packet", reading.channel, reading.received);
    bundle.addDouble("/attitude/seconds", double(reading.sinceStartMicroseconds) / 1e6);
}
