// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonDatagram.h"

#include "SensorChannels.h"

#include <charconv>

namespace {

void appendInteger(QByteArray &out, qint64 value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr - digits);
}

// Microseconds as seconds with six decimals: 1345733 is 1.345733.
void appendSeconds(QByteArray &out, qint64 microseconds)
{
    if (microseconds < 0) {
        out.append('-');
        microseconds = -microseconds;
    }
    appendInteger(out, microseconds / 1'000'000);
    out.append('.');
    char digits[8];
    qint64 fraction = microseconds % 1'000'000;
    for (int i = 5; i >= 0; --i) {
        digits[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    out.append(digits, 6);
}

void appendKey(QByteArray &out, const char *key)
{
    out.append('"');
    out.append(key);
    out.append("\":", 2);
}

} // namespace

void JsonDatagram::append(QByteArray &out, const SentReading &reading)
{
    out.append('{');
    appendKey(out, "timestamp");
    appendSeconds(out, reading.utcMicroseconds);
    for (const SensorChannels::Channel &channel : SensorChannels::All) {
        const std::optional<qint32> &shown = reading.shown[std::size_t(channel.number - 1)];
        if (!shown)
            continue;
        out.append(',');
        appendKey(out, channel.readOut);
        appendInteger(out, *shown);
    }
    out.append(',');
    appendKey(out, "channel");
    appendInteger(out, reading.channel);
    out.append(',');
    appendKey(out, "received");
    appendInteger(out, reading.received);
    out.append(',');
    appendKey(out, "seconds");
    appendSeconds(out, reading.sinceStartMicroseconds);
    out.append('}');
}
