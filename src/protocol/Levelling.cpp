// SPDX-License-Identifier: GPL-3.0-or-later
#include "Levelling.h"

#include <algorithm>

namespace {

// The trim that brings the channel's angle to 0, and what is left of the angle
// once the trim stops at the end of its range; a channel that has sent nothing
// keeps trimNow. Every angle grows with its trim by a whole number of degrees a
// step, and is even where that step is 2, so the wanted trim is exact.
Levelling::Channel solve(const SensorDecoder &decoder, int channel, int trimNow, int length)
{
    Levelling::Channel result;
    const std::optional<qint32> atZero = decoder.angleNow(channel, 0, length);
    if (!atZero) {
        result.trim = trimNow;
        result.wanted = trimNow;
        return result;
    }
    const auto angle = [&](int trim) { return *decoder.angleNow(channel, trim, length); };
    result.received = true;
    const qint32 slope = angle(1) - *atZero;
    result.wanted = -*atZero / slope;
    result.trim = std::clamp(result.wanted, Levelling::TrimMin, Levelling::TrimMax);
    result.angleLeft = angle(result.trim);
    return result;
}

} // namespace

Levelling::Result Levelling::level(const SensorDecoder &decoder, const SensorDecoder::Settings &settings)
{
    // As the decoder takes them at its next packet.
    Result result;
    result[1] = solve(decoder, 1, settings.trimX, settings.windowLength);
    result[2] = solve(decoder, 2, settings.trimY, settings.windowLength);
    result[3] = solve(decoder, 3, settings.trimZ, settings.windowLength);
    return result;
}

SensorDecoder::Settings Levelling::applied(const Result &result, SensorDecoder::Settings settings)
{
    settings.trimX = result[1].trim;
    settings.trimY = result[2].trim;
    settings.trimZ = result[3].trim;
    return settings;
}
