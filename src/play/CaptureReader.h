// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelPacketParser.h"
#include "RecordingReader.h"

#include <QCoreApplication>
#include <QIODevice>

#include <memory>
#include <optional>
#include <vector>

// The packets of a capture (--record): the bytes the port received, raw, found
// by ChannelPacketParser as the link finds them. A capture has no times of its
// own: the line brought its bytes at its pace, 960 a second, so a packet's time
// is that of its last byte on the line (timeAt). Noise between packets is
// skipped as the link skips it; a file that ends inside a packet is damaged
// there, and the packets before it stand.
//
// Reads in blocks of up to 64 KiB, never the whole file, and passes over the holes
// of a sparse file (zeros, noise outside a packet) without reading them.
class CaptureReader : public RecordingReader
{
    Q_DECLARE_TR_FUNCTIONS(CaptureReader)

public:
    explicit CaptureReader(std::unique_ptr<QIODevice> device);

    // When the byte before offset (counting from 0) had crossed the line:
    // nanoseconds from the capture's start. Exact for files up to 8 TB.
    [[nodiscard]] static qint64 timeAt(qint64 offset);

    [[nodiscard]] Result next(RecordedPacket &packet) override;
    [[nodiscard]] Position position() const override;
    [[nodiscard]] Position packetPosition() const override;
    [[nodiscard]] bool seek(const Position &position) override;

private:
    // Reads the next block; false at the file's end or on failure (m_ended says).
    bool fill();
    void skipHole();

    std::unique_ptr<QIODevice> m_device;
    std::vector<char> m_buffer;
    std::size_t m_blockSize;   // of the next read
    qint64 m_bufferOffset = 0; // the file's offset of m_buffer[0]
    std::size_t m_begin = 0;   // the next byte to look at
    std::size_t m_end = 0;     // past the last byte read
    ChannelPacketParser m_parser;
    qint64 m_markerOffset = 0; // where the packet under way began
    qint64 m_packetOffset = 0; // where the last packet given began
    std::optional<Result> m_ended;
    bool m_inNoise = false; // the block read last ended without a marker
};
