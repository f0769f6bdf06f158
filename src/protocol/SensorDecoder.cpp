// SPDX-License-Identifier: GPL-3.0-or-later
#include "SensorDecoder.h"

#include <algorithm>

void SensorDecoder::feed(QByteArrayView bytes, const Settings &settings, SensorReadings &readings)
{
    feed(bytes, settings, [&readings](const AppliedPacket &applied) { readings.set(applied); });
}

int SensorDecoder::clampedLength(int windowLength)
{
    return std::clamp(windowLength, MovingAverage::MinLength, MovingAverage::MaxLength);
}

bool SensorDecoder::apply(quint8 channel, quint8 value, int windowLength, const Settings &settings,
                          AppliedPacket &applied)
{
    const qint32 v = value;
    if (channel >= 1 && channel <= SensorReadings::Channels)
        m_lastValue[channel] = qint16(value);
    applied.channel = channel;
    applied.received = value;
    switch (channel) {
    case 1: {
        const qint32 a = m_historyX.add(v, windowLength);
        const qint32 r = angleX(a, settings.trimX);
        applied.value = float(r);
        applied.shown = r;
        return true;
    }
    case 2:
        applied.value = float(angleZ(v, settings.trimY));
        applied.shown = v;
        return true;
    case 3: {
        const qint32 a = m_historyZ.add(v, windowLength);
        const qint32 r = angleY(a, settings.trimZ);
        applied.value = float(r);
        applied.shown = r;
        return true;
    }
    // One rounding to float, at the end: two float steps give a different
    // ViewAngle for about a quarter of the values.
    case 4:
    case 5:
        applied.value = float((v - 127) / 10.0);
        applied.shown = v;
        return true;
    case 6:
        applied.value = float((v - 127) / 3.0 + 60.0);
        applied.shown = v;
        return true;
    default:
        return false; // no such channel: the packet is consumed and changes nothing
    }
}

std::optional<quint8> SensorDecoder::lastValue(int channel) const
{
    if (channel < 1 || channel > SensorReadings::Channels || m_lastValue[std::size_t(channel)] < 0)
        return std::nullopt;
    return quint8(m_lastValue[std::size_t(channel)]);
}

std::optional<qint32> SensorDecoder::angleNow(int channel, int trim, int windowLength) const
{
    const std::optional<quint8> last = lastValue(channel);
    if (!last)
        return std::nullopt;
    const int length = clampedLength(windowLength);
    switch (channel) {
    case 1:
        return angleX(m_historyX.average(length), trim);
    case 2:
        return angleZ(*last, trim);
    case 3:
        return angleY(m_historyZ.average(length), trim);
    default:
        return std::nullopt;
    }
}
