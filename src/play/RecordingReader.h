// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordedPacket.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

// Reads a recording's packets in order, streamed from its file: a capture
// (CaptureReader) or a log of decoded values (LogReader). Either stops at the
// first damage it meets, saying where, and gives nothing after it. GUI thread
// or any one thread; not shared.
class RecordingReader
{
    Q_DECLARE_TR_FUNCTIONS(RecordingReader)

public:
    // Where a reader stands between two packets: enough for a reader of the
    // same file to go on from there (seek).
    struct Position
    {
        qint64 offset = 0;           // in the file: the next byte to read
        qint64 lines = 0;            // a log's lines read, its header among them
        qint64 lastMicroseconds = 0; // a log's seconds of the row before
    };

    enum class Result
    {
        Packet,  // the next packet
        End,     // the file ended after a whole packet, or held none
        Damaged, // what follows the last packet given cannot be played: damage() says where
        Failed,  // the file could not be read: damage() says why
    };

    virtual ~RecordingReader() = default;

    [[nodiscard]] virtual Result next(RecordedPacket &packet) = 0;
    [[nodiscard]] virtual Position position() const = 0;
    // Where the packet next() gave last begins: a reader sought there gives it
    // next (a capture's noise before it already behind).
    [[nodiscard]] virtual Position packetPosition() const = 0;
    // Goes to a position this reader or another of the same file reported.
    [[nodiscard]] virtual bool seek(const Position &position) = 0;
    // After Damaged or Failed: the place and what is wrong, in the operator's
    // words ("offset 1234: ...", "line 17: ..."), without the file's name.
    [[nodiscard]] QString damage() const { return m_damage; }
    // Why packet number packet (counting from 0), which the file held when it
    // was indexed, could not be read: damage(), or that the file has changed.
    [[nodiscard]] QString missing(quint64 packet) const
    {
        return m_damage.isEmpty()
                   ? tr("the file has changed since it was opened: its packet %1 is no longer there")
                         .arg(packet + 1)
                   : m_damage;
    }

protected:
    QString m_damage;
};
