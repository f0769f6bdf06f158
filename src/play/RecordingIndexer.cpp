// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingIndexer.h"

#include <algorithm>

// Turns a stream of packets into checkpoints from which a later jump can start without reading the
// recording from its beginning. step() pulls packets from the reader, folds each into m_now and
// the two sample rings, and calls checkpoint() when enough packets or bytes have passed since the
// last one. A checkpoint is taken before its packet is folded in, so it describes the state just
// ahead of that packet. Once step() has returned Done or Failed, further calls only repeat that
// answer.
RecordingIndexer::RecordingIndexer(std::unique_ptr<RecordingReader> reader, qint64 fileSize,
                                   int longestWindow, std::size_t maxCheckpoints)
    : m_reader(std::move(reader)), m_fileSize(fileSize),
      m_index(std::make_shared<RecordingIndex>(longestWindow, maxCheckpoints)),
      m_ringX(std::size_t(m_index->longestWindow())), m_ringZ(std::size_t(m_index->longestWindow()))
{}

double RecordingIndexer::progress() const
{
    if (m_state != Step::Going)
        return 1.0;
    if (m_fileSize <= 0)
        return 0.0;
    return std::clamp(double(m_reader->position().offset) / double(m_fileSize), 0.0, 1.0);
}

void RecordingIndexer::keep(std::vector<quint8> &ring, std::size_t &head, quint8 value)
{
    ring[head] = value;
    head = (head + 1) % ring.size();
}

void RecordingIndexer::checkpoint(const RecordingReader::Position &position, qint64 timeNs)
{
    RecordingIndex &index = *m_index;
    // Thinning comes before the push, so that the new checkpoint is not among those it works on.
    if (index.m_checkpoints.size() >= index.m_maxCheckpoints)
        index.thinOut();
    RecordingIndex::Checkpoint made = m_now;
    made.position = position;
    made.timeNs = timeNs;
    index.m_checkpoints.push_back(made);
    // The kept values oldest first: the ring from its head once it is full.
    const std::size_t window = m_ringX.size();
    const auto copyRing = [&](const std::vector<quint8> &ring, std::size_t head, quint64 count) {
        // With a window of 4 and 6 values seen, the head is at 2 and the copy runs 2, 3, 0, 1.
        // With 3 values seen it runs 0, 1, 2 and a zero pads the rest. Each checkpoint thus adds
        // exactly two windows of samples, X before Z.
        const std::size_t held = std::size_t(std::min<quint64>(count, window));
        const std::size_t first = held < window ? 0 : head;
        for (std::size_t i = 0; i < window; ++i)
            index.m_samples.push_back(i < held ? ring[(first + i) % window] : 0);
    };
    copyRing(m_ringX, m_headX, m_now.samplesX);
    copyRing(m_ringZ, m_headZ, m_now.samplesZ);
}

RecordingIndexer::Step RecordingIndexer::step(quint64 packets)
{
    if (m_state != Step::Going)
        return m_state;
    RecordingIndex &index = *m_index;
    RecordedPacket packet;
    for (quint64 read = 0; read < packets; ++read) {
        const RecordingReader::Result result = m_reader->next(packet);
        if (result != RecordingReader::Result::Packet) {
            // A failed read gives up the index even after good packets, whereas damage or a plain
            // end after at least one packet still ends in Done, with what was read so far.
            if (result == RecordingReader::Result::Failed) {
                m_error = m_reader->damage();
            } else if (m_now.packet == 0) {
                m_error = result == RecordingReader::Result::Damaged
                              ? m_reader->damage()
                              : tr("it holds no packet of the sensor's to play");
            } else {
                index.m_damage = m_reader->damage();
                index.m_packets = m_now.packet;
                m_state = Step::Done;
                return m_state;
            }
            m_index.reset();
            m_state = Step::Failed;
            return m_state;
        }
        if (m_now.packet == 0)
            index.m_firstTimeNs = packet.timeNs;
        const RecordingReader::Position at = m_reader->packetPosition();
        // The first packet always gets a checkpoint, which also keeps back() from being called on
        // an empty list.
        if (index.m_checkpoints.empty() ||
            m_now.packet - index.m_checkpoints.back().packet >= index.m_spacing ||
            at.offset - index.m_checkpoints.back().position.offset >= index.m_byteSpacing)
            checkpoint(at, packet.timeNs);
        if (packet.channel >= 1 && packet.channel <= SensorReadings::Channels)
            m_now.lastValue[packet.channel] = qint16(packet.value);
        if (packet.channel == 1) {
            ++m_now.samplesX;
            keep(m_ringX, m_headX, packet.value);
        } else if (packet.channel == 3) {
            ++m_now.samplesZ;
            keep(m_ringZ, m_headZ, packet.value);
        }
        ++m_now.packet;
        m_now.previousTimeNs = packet.timeNs;
        index.m_lengthNs = packet.timeNs;
    }
    return m_state;
}
