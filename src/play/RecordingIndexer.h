// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordingIndex.h"
#include "RecordingReader.h"

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <vector>

// Makes a recording's RecordingIndex in one pass over its packets, a slice at a
// time, so that the caller can show progress and go on with other work between
// slices (a file of any size, and no freeze). Memory stays within the index's
// bound whatever the file's size.
class RecordingIndexer
{
    Q_DECLARE_TR_FUNCTIONS(RecordingIndexer)

public:
    enum class Step
    {
        Going,  // call step() again
        Done,   // index() is complete (damage() may say it ends early)
        Failed, // error() says why; nothing can be played
    };

    // reader stands at the recording's start; fileSize (0 when unknown) gives
    // the progress; longestWindow is the longest smoothing to seek exactly at
    // once, and maxCheckpoints the most checkpoints kept (RecordingIndex).
    RecordingIndexer(std::unique_ptr<RecordingReader> reader, qint64 fileSize, int longestWindow,
                     std::size_t maxCheckpoints = RecordingIndex::MaxCheckpoints);

    // Reads up to packets more packets.
    [[nodiscard]] Step step(quint64 packets);
    // How far through the file, 0 to 1.
    [[nodiscard]] double progress() const;
    [[nodiscard]] QString error() const { return m_error; }
    // The index, once Done.
    [[nodiscard]] std::shared_ptr<const RecordingIndex> index() const { return m_index; }

private:
    void checkpoint(const RecordingReader::Position &position, qint64 timeNs);
    void keep(std::vector<quint8> &ring, std::size_t &head, quint8 value);

    std::unique_ptr<RecordingReader> m_reader;
    qint64 m_fileSize;
    std::shared_ptr<RecordingIndex> m_index;
    Step m_state = Step::Going;
    QString m_error;
    // What the packets so far leave behind (RecordingIndex::Checkpoint).
    RecordingIndex::Checkpoint m_now;
    std::vector<quint8> m_ringX;
    std::vector<quint8> m_ringZ;
    std::size_t m_headX = 0; // where the next value goes, the oldest once full
    std::size_t m_headZ = 0;
};
