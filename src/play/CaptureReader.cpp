// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureReader.h"

#include "SensorLine.h"

#include <QFileDevice>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr std::size_t BlockSize = 64 * 1024;
constexpr std::size_t FirstBlockSize = 1024;
constexpr qint64 BytesPerSecond = SensorLine::BitsPerSecond / SensorLine::BitsPerByte;
static_assert(BytesPerSecond * SensorLine::BitsPerByte == SensorLine::BitsPerSecond,
              "a whole number of bytes a second");

} // namespace

CaptureReader::CaptureReader(std::unique_ptr<QIODevice> device)
    : m_device(std::move(device)), m_buffer(BlockSize), m_blockSize(BlockSize)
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
    // Only where a block ended in noise: a sparse file's hole begins so, and
    // every other read is spared the system call.
    if (m_inNoise && !m_parser.inPacket())
        skipHole();
    // A jump reads a few packets from where it lands: the first block after a
    // seek is small, and the blocks grow as reading goes on.
    const qint64 read = m_device->read(m_buffer.data(), qint64(m_blockSize));
    m_blockSize = std::min(2 * m_blockSize, m_buffer.size());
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
        // Outside a packet nothing but a marker counts: skip to it at once,
        // which makes a long stretch of noise (or a hole of zeros) cheap. From
        // a marker the next three bytes are a packet or none, so that they go
        // to the parser together; else the bytes go one by one.
        std::size_t take = 1;
        if (!m_parser.inPacket()) {
            const void *marker =
                std::memchr(m_buffer.data() + m_begin, ChannelPacket::Marker, m_end - m_begin);
            m_inNoise = !marker;
            if (!marker) {
                m_begin = m_end;
                continue;
            }
            m_begin = std::size_t(static_cast<const char *>(marker) - m_buffer.data());
            m_markerOffset = m_bufferOffset + qint64(m_begin);
            if (m_end - m_begin >= std::size_t(ChannelPacket::Size))
                take = ChannelPacket::Size;
        } else if (quint8(m_buffer[m_begin]) == ChannelPacket::Marker) {
            m_markerOffset = m_bufferOffset + qint64(m_begin);
        }
        const qint64 end = m_bufferOffset + qint64(m_begin + take);
        bool found = false;
        m_parser.feed(QByteArrayView(m_buffer.data() + m_begin, qsizetype(take)),
                      [&](const ChannelPacketParser::Packet &p) {
                          packet.channel = p.channel;
                          packet.value = p.value;
                          found = true;
                      });
        m_begin += take;
        if (found) {
            m_packetOffset = m_markerOffset;
            packet.timeNs = timeAt(end);
            return Result::Packet;
        }
        // A marker among the three restarted the packet: where it stands.
        if (take > 1 && m_parser.inPacket())
            for (std::size_t back = 1; back < take; ++back)
                if (quint8(m_buffer[m_begin - back]) == ChannelPacket::Marker) {
                    m_markerOffset = end - qint64(back);
                    break;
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
    m_blockSize = FirstBlockSize;
    m_inNoise = false;
    m_bufferOffset = position.offset;
    if (m_device->seek(position.offset))
        return true;
    m_damage = tr("offset %1: %2").arg(position.offset).arg(m_device->errorString());
    m_ended = Result::Failed;
    return false;
}
