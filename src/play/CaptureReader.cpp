// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureReader.h"

#include "SensorLine.h"

#include <QFileDevice>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr std::size_t BlockSize = 64 * 1024;
constexpr qint64 BytesPerSecond = SensorLine::BitsPerSecond / SensorLine::BitsPerByte;
static_assert(BytesPerSecond * SensorLine::BitsPerByte == SensorLine::BitsPerSecond,
              "a whole number of bytes a second");

} // namespace

CaptureReader::CaptureReader(std::unique_ptr<QIODevice> device)
    : m_device(std::move(device)), m_buffer(BlockSize)
{
    m_bufferOffset = m_device->pos();
}

qint64 CaptureReader::timeAt(qint64 offset)
{
    // In two parts, so that no file's size can overflow it.
    return offset / BytesPerSecond * 1'000'000'000 + offset % BytesPerSecond * 1'000'000'000 / BytesPerSecond;
}

void CaptureReader::skipHole()
{
#ifdef SEEK_DATA
    // A hole in a sparse file reads as zeros, which outside a packet are noise
    // to skip: the system says where its data goes on, without reading the hole.
    auto *file = qobject_cast<QFileDevice *>(m_device.get());
    if (!file || file->handle() < 0)
        return;
    const off_t data = ::lseek(file->handle(), off_t(m_bufferOffset), SEEK_DATA);
    const qint64 next = data >= 0 ? qint64(data) : errno == ENXIO ? file->size() : m_bufferOffset;
    if (next > m_bufferOffset && m_device->seek(next))
        m_bufferOffset = next;
    else
        (void)m_device->seek(m_bufferOffset);
#endif
}

bool CaptureReader::fill()
{
    m_bufferOffset += qint64(m_end);
    m_begin = m_end = 0;
    if (!m_parser.inPacket())
        skipHole();
    const qint64 read = m_device->read(m_buffer.data(), qint64(m_buffer.size()));
    if (read > 0) {
        m_end = std::size_t(read);
        return true;
    }
    if (read < 0) {
        m_damage = tr("offset %1: %2").arg(m_bufferOffset).arg(m_device->errorString());
        m_ended = Result::Failed;
    } else if (m_parser.inPacket()) {
        m_damage = tr("offset %1: the file ends inside the packet that begins there").arg(m_markerOffset);
        m_ended = Result::Damaged;
    } else {
        m_ended = Result::End;
    }
    return false;
}

RecordingReader::Result CaptureReader::next(RecordedPacket &packet)
{
    if (m_ended)
        return *m_ended;
    for (;;) {
        if (m_begin == m_end && !fill())
            return *m_ended;
        if (!m_parser.inPacket()) {
            // Outside a packet nothing but a marker counts: skip to it at once,
            // which makes a long stretch of noise (or a hole of zeros) cheap.
            const void *marker =
                std::memchr(m_buffer.data() + m_begin, ChannelPacket::Marker, m_end - m_begin);
            if (!marker) {
                m_begin = m_end;
                continue;
            }
            m_begin = std::size_t(static_cast<const char *>(marker) - m_buffer.data());
        }
        const char byte = m_buffer[m_begin];
        const qint64 offset = m_bufferOffset + qint64(m_begin);
        ++m_begin;
        if (quint8(byte) == ChannelPacket::Marker)
            m_markerOffset = offset;
        bool found = false;
        m_parser.feed(QByteArrayView(&byte, 1), [&](const ChannelPacketParser::Packet &p) {
            packet.channel = p.channel;
            packet.value = p.value;
            found = true;
        });
        if (found) {
            m_packetOffset = m_markerOffset;
            packet.timeNs = timeAt(offset + 1);
            return Result::Packet;
        }
    }
}

RecordingReader::Position CaptureReader::position() const
{
    Position position;
    position.offset = m_bufferOffset + qint64(m_begin);
    return position;
}

RecordingReader::Position CaptureReader::packetPosition() const
{
    Position position;
    position.offset = m_packetOffset;
    return position;
}

bool CaptureReader::seek(const Position &position)
{
    m_ended.reset();
    m_damage.clear();
    m_parser = ChannelPacketParser();
    m_begin = m_end = 0;
    m_bufferOffset = position.offset;
    if (m_device->seek(position.offset))
        return true;
    m_damage = tr("offset %1: %2").arg(position.offset).arg(m_device->errorString());
    m_ended = Result::Failed;
    return false;
}
