// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingIndex.h"

#include "ChannelPacket.h"
#include "MovingAverage.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// Rebuilds the decoder's state at a place in a recording by starting from a checkpoint and
// replaying the packets after it. restoreAfter() finds the place by packet count and restoreAt()
// by time; both have startAt() prime a fresh decoder from the checkpoint's kept values, seek the
// reader to that checkpoint and apply packets until the place is reached. Checkpoints and their
// sample bytes lie in two parallel vectors, which thinOut() has to shrink in step.
void apply(RecordingIndex::State &state, const RecordedPacket &packet,
           const SensorDecoder::Settings &settings)
{
    state.decoder.feed(packet.bytes(), settings,
                       [&state](const AppliedPacket &applied) { state.latest[applied.channel] = applied; });
}

} // namespace

// Both limits have a floor: a window of at least 1 gives each checkpoint some sample bytes, and
// with fewer than two checkpoints thinOut() would have nothing to drop.
RecordingIndex::RecordingIndex(int longestWindow, std::size_t maxCheckpoints)
    : m_longestWindow(std::max(longestWindow, 1)), m_maxCheckpoints(std::max<std::size_t>(maxCheckpoints, 2))
{}

std::size_t RecordingIndex::memoryBytes() const
{
    // Counts capacity, not size, since the vectors keep their allocation when thinOut() shrinks
    // them.
    return m_checkpoints.capacity() * sizeof(Checkpoint) + m_samples.capacity();
}

const quint8 *RecordingIndex::samples(std::size_t checkpoint, int which) const
{
    // With a longestWindow of 100, channel 3's values (which = 1) of checkpoint 3 start at byte (2
    // * 3 + 1) * 100 = 700.
    return m_samples.data() + (2 * checkpoint + std::size_t(which)) * std::size_t(m_longestWindow);
}

// May fall back to checkpoint 0, so the caller must seek to the position of the checkpoint
// returned, not of the one it asked for.
const RecordingIndex::Checkpoint &
RecordingIndex::startAt(std::size_t checkpoint, const SensorDecoder::Settings &settings, State &state) const
{
    const quint64 window =
        quint64(std::clamp(settings.windowLength, MovingAverage::MinLength, MovingAverage::MaxLength));
    const quint64 kept = quint64(m_longestWindow);
    // A window longer than the values kept needs values from before them:
    // from the start, then, where nothing came before.
    if (window > kept &&
        (m_checkpoints[checkpoint].samplesX > kept || m_checkpoints[checkpoint].samplesZ > kept))
        checkpoint = 0;
    const Checkpoint &from = m_checkpoints[checkpoint];
    state = State();
    // The packets that leave the decoder as the recording had it there, fed at once.
    QVarLengthArray<char, 1024> packets;
    const auto add = [&packets](int channel, int value) {
        packets.append(char(ChannelPacket::Marker));
        packets.append(char(channel));
        packets.append(char(value));
    };
    const quint64 counts[] = {from.samplesX, from.samplesZ};
    const int channels[] = {1, 3};
    for (int which = 0; which < 2; ++which) {
        const quint64 held = std::min(counts[which], kept);
        // Only the newest values that the window can hold are fed: with 100 held and a window of
        // 10, those at 90 to 99. Early in a recording fewer are held, and they fill the front of
        // the slot.
        const quint64 wanted = std::min(held, window);
        const quint8 *values = samples(checkpoint, which);
        for (quint64 i = held - wanted; i < held; ++i)
            add(channels[which], values[i]);
    }
    for (int channel = 1; channel <= SensorReadings::Channels; ++channel) {
        // A last value of -1 means the channel has had no packet yet, so its entry in latest stays
        // empty.
        if (channel != 1 && channel != 3 && from.lastValue[std::size_t(channel)] >= 0)
            add(channel, from.lastValue[std::size_t(channel)]);
    }
    state.decoder.feed(QByteArrayView(packets.constData(), packets.size()), settings,
                       [&state](const AppliedPacket &applied) { state.latest[applied.channel] = applied; });
    // Counts the recording's packets before the checkpoint, not the few just fed to the decoder.
    state.packets = from.packet;
    state.lastTimeNs = from.previousTimeNs;
    return from;
}

bool RecordingIndex::restoreAfter(quint64 packets, const SensorDecoder::Settings &settings,
                                  RecordingReader &reader, State &state, QString &error) const
{
    packets = std::min(packets, m_packets);
    // The last checkpoint at or before the place.
    const auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), packets,
                                        [](quint64 p, const Checkpoint &c) { return p < c.packet; });
    // The first checkpoint stands before packet 0, so there is one to step back to. With
    // checkpoints at 0, 256 and 512, place 600 starts from 512 and replays 88 packets; place 256
    // replays none.
    const std::size_t checkpoint = std::size_t(after - m_checkpoints.begin()) - 1;
    const Checkpoint &from = startAt(checkpoint, settings, state);
    if (!reader.seek(from.position)) {
        error = reader.damage();
        return false;
    }
    RecordedPacket packet;
    while (state.packets < packets) {
        if (reader.next(packet) != RecordingReader::Result::Packet) {
            error = reader.missing(state.packets);
            return false;
        }
        apply(state, packet, settings);
        ++state.packets;
        state.lastTimeNs = packet.timeNs;
    }
    return true;
}

bool RecordingIndex::restoreAt(qint64 timeNs, const SensorDecoder::Settings &settings,
                               RecordingReader &reader, State &state, QString &error) const
{
    // The last checkpoint whose packet comes at or before timeNs; the first
    // when none does, which starts before every packet.
    const auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), timeNs,
                                        [](qint64 t, const Checkpoint &c) { return t < c.timeNs; });
    const std::size_t checkpoint =
        after == m_checkpoints.begin() ? 0 : std::size_t(after - m_checkpoints.begin()) - 1;
    const Checkpoint &from = startAt(checkpoint, settings, state);
    if (!reader.seek(from.position)) {
        error = reader.damage();
        return false;
    }
    RecordedPacket packet;
    while (state.packets < m_packets) {
        if (reader.next(packet) != RecordingReader::Result::Packet) {
            error = reader.missing(state.packets);
            return false;
        }
        // This packet has been read but not applied, so the reader already stands after it;
        // handing it over in state.next keeps it from being lost.
        if (packet.timeNs > timeNs) {
            state.next = packet;
            break;
        }
        apply(state, packet, settings);
        ++state.packets;
        state.lastTimeNs = packet.timeNs;
    }
    return true;
}

void RecordingIndex::thinOut()
{
    const std::size_t stride = 2 * std::size_t(m_longestWindow);
    std::size_t kept = 0;
    // Keeps the even entries, and so always the first, which startAt() falls back to: of five, 0,
    // 2 and 4 move to 0, 1 and 2. Going upwards, a slot is overwritten only after its own content
    // has been moved or dropped.
    for (std::size_t i = 0; i < m_checkpoints.size(); i += 2, ++kept) {
        m_checkpoints[kept] = m_checkpoints[i];
        std::copy_n(m_samples.begin() + std::ptrdiff_t(i * stride), stride,
                    m_samples.begin() + std::ptrdiff_t(kept * stride));
    }
    m_checkpoints.resize(kept);
    m_samples.resize(kept * stride);
    m_spacing *= 2;
    m_byteSpacing *= 2;
}
