// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogReader.h"

#include <limits>

// Turns the rows of a value log into packets, and can resume from a position it gave earlier.
// next() has ValueLogReader parse and check a row, then converts its time and bytes; an end or a
// failure is kept in m_ended and given again until seek() clears it. The row reader works on the
// device owned here, so seek() moves the device first and then builds a new row reader with the
// matching line count and last time.
LogReader::LogReader(std::unique_ptr<QIODevice> device)
    : m_device(std::move(device)), m_rows(std::make_unique<ValueLogReader>(m_device.get()))
{}

RecordingReader::Result LogReader::next(RecordedPacket &packet)
{
    if (m_ended)
        return *m_ended;
    // Taken before the row is read, as reading moves the device and the line count on.
    const Position before = position();
    ValueLogReader::Row row;
    switch (m_rows->next(row)) {
    case ValueLogReader::Result::Row:
        break;
    case ValueLogReader::Result::End:
        m_ended = Result::End;
        return Result::End;
    case ValueLogReader::Result::Malformed:
        m_damage = m_rows->error();
        m_ended = Result::Damaged;
        return Result::Damaged;
    }
    // Beyond any recording's length, and beyond what nanoseconds can count.
    if (row.microseconds > std::numeric_limits<qint64>::max() / 1000) {
        m_damage = tr("line %1: seconds beyond any recording's length").arg(m_rows->line());
        m_ended = Result::Damaged;
        return Result::Damaged;
    }
    m_packetPosition = before;
    // Cannot overflow after the check above: at most 9223372036854775 microseconds get here.
    packet.timeNs = row.microseconds * 1000;
    packet.channel = quint8(row.channel);
    packet.value = row.received;
    return Result::Packet;
}

RecordingReader::Position LogReader::position() const
{
    Position position;
    position.offset = m_device->pos();
    position.lines = m_rows->line();
    position.lastMicroseconds = m_rows->lastMicroseconds();
    return position;
}

bool LogReader::seek(const Position &position)
{
    m_ended.reset();
    m_damage.clear();
    if (!m_device->seek(position.offset)) {
        m_damage = tr("offset %1: %2").arg(position.offset).arg(m_device->errorString());
        m_ended = Result::Failed;
        return false;
    }
    m_rows = std::make_unique<ValueLogReader>(m_device.get(), position.lines, position.lastMicroseconds);
    return true;
}
