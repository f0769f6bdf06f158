// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordedPacket.h"
#include "RecordingReader.h"
#include "SensorDecoder.h"
#include "SensorReadings.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// Checkpoints through a recording, made in one pass as it opens
// (RecordingIndexer), from which the decoder's state at any packet is computed
// exactly and at once: as if every packet from the start up to there had gone
// through a decoder with the settings given, however the recording was played.
//
// A checkpoint keeps what the packets before it leave behind that no setting
// changes: each channel's last value byte, how many packets channels 1 and 3
// have had, and the last longestWindow of their value bytes. The averages are
// those bytes, so with a window of N (N up to longestWindow) the state there is
// a fresh decoder fed the last N values of channels 1 and 3 and the last value
// of the others; from there the packets up to the place asked for go through
// it. A longer window than the checkpoints keep is computed from the start.
//
// Checkpoints come every so many packets, or sooner after so many bytes of the
// file (a capture's noise, a log's long rows), and half of them go, the rest
// twice as far apart, whenever there would be more than MaxCheckpoints (or the
// number given): a recording of any length costs at most that many. Read-only once made: players and exports
// of the same recording share it.
class RecordingIndex
{
public:
    static constexpr std::size_t MaxCheckpoints = 8192;
    static constexpr quint64 FirstSpacing = 256;
    static constexpr qint64 FirstByteSpacing = 1024 * 1024;

    struct Checkpoint
    {
        quint64 packet = 0;                 // packets before it
        qint64 timeNs = 0;                  // of packet number `packet`, the first after it
        qint64 previousTimeNs = 0;          // of the packet before it; 0 at the start
        RecordingReader::Position position; // before packet number `packet`
        std::array<qint16, SensorReadings::Channels + 1> lastValue{-1, -1, -1, -1, -1, -1, -1};
        quint64 samplesX = 0; // channel 1 packets before it
        quint64 samplesZ = 0; // channel 3 packets before it
    };

    // The decoder as the packets before a place leave it, and what each
    // channel's last packet applied with the settings given (none for a
    // channel without one).
    struct State
    {
        SensorDecoder decoder;
        std::array<std::optional<AppliedPacket>, SensorReadings::Channels + 1> latest;
        quint64 packets = 0;                // applied: the place
        qint64 lastTimeNs = 0;              // of the last of them; 0 when none
        std::optional<RecordedPacket> next; // the packet after them, when already read
    };

    // maxCheckpoints: at least 2.
    explicit RecordingIndex(int longestWindow, std::size_t maxCheckpoints = MaxCheckpoints);

    [[nodiscard]] int longestWindow() const { return m_longestWindow; }
    // Whole packets in the recording.
    [[nodiscard]] quint64 packets() const { return m_packets; }
    // When the first and last of them came.
    [[nodiscard]] qint64 firstTimeNs() const { return m_firstTimeNs; }
    [[nodiscard]] qint64 lengthNs() const { return m_lengthNs; }
    // Where and why the recording stopped before its file's end ("line 17:
    // ..."); empty when it did not.
    [[nodiscard]] QString damage() const { return m_damage; }
    [[nodiscard]] const std::vector<Checkpoint> &checkpoints() const { return m_checkpoints; }
    // Packets and bytes, at most, from one checkpoint to the next.
    [[nodiscard]] quint64 spacing() const { return m_spacing; }
    [[nodiscard]] qint64 byteSpacing() const { return m_byteSpacing; }
    // What the checkpoints take in memory, in bytes.
    [[nodiscard]] std::size_t memoryBytes() const;

    // The state after the first `packets` packets (at most packets()), reading
    // them with reader, a reader of the same recording, which is left before
    // packet number `packets`. False, with error set, when reading fails.
    [[nodiscard]] bool restoreAfter(quint64 packets, const SensorDecoder::Settings &settings,
                                    RecordingReader &reader, State &state, QString &error) const;
    // The state after every packet that came at or before timeNs; state.next
    // is the first packet after it, if any, which reader has read.
    [[nodiscard]] bool restoreAt(qint64 timeNs, const SensorDecoder::Settings &settings,
                                 RecordingReader &reader, State &state, QString &error) const;

private:
    friend class RecordingIndexer;

    // The checkpoint to start from for the place, and the decoder there.
    const Checkpoint &startAt(std::size_t checkpoint, const SensorDecoder::Settings &settings,
                              State &state) const;
    // Kept values of channel 1 (0) or 3 (1) before checkpoint, oldest first.
    [[nodiscard]] const quint8 *samples(std::size_t checkpoint, int which) const;
    void thinOut();

    int m_longestWindow;
    std::size_t m_maxCheckpoints;
    quint64 m_packets = 0;
    qint64 m_firstTimeNs = 0;
    qint64 m_lengthNs = 0;
    QString m_damage;
    quint64 m_spacing = FirstSpacing;
    qint64 m_byteSpacing = FirstByteSpacing;
    std::vector<Checkpoint> m_checkpoints;
    // 2 * longestWindow bytes a checkpoint: channel 1's kept values, then channel 3's.
    std::vector<quint8> m_samples;
};
