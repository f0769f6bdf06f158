// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingFile.h"

#include "CaptureReader.h"
#include "ChannelPacketParser.h"
#include "LogReader.h"
#include "ValueLogReader.h"

#include <QFile>
#include <QFileInfo>

std::optional<RecordingFile::Format> RecordingFile::detect(QIODevice *device, QString &why)
{
    const QByteArray start = device->peek(SampleBytes);
    if (start.isEmpty()) {
        why = device->atEnd() ? tr("the file is empty") : device->errorString();
        return std::nullopt;
    }
    if (ValueLogReader::startsWithHeader(device))
        return Format::ValueLog;
    // A sensor's line is packets with at most a little noise between them;
    // text holds no byte 255 at all, and other binary files few packets.
    ChannelPacketParser parser;
    qint64 packets = 0;
    parser.feed(start, [&packets](const ChannelPacketParser::Packet &) { ++packets; });
    if (2 * packets * ChannelPacket::Size >= start.size())
        return Format::Capture;
    why = tr("it is neither a capture (--record) nor a log of values (--log): its first line is not "
             "the log's header, and of its first %1 bytes %2 are in the sensor's packets")
              .arg(start.size())
              .arg(packets * ChannelPacket::Size);
    return std::nullopt;
}

std::unique_ptr<RecordingReader> RecordingFile::open(const QString &path, Format *format, QString &error)
{
    // Only a file: a FIFO or a device would be read once and never again.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        error = tr("it is not a file");
        return nullptr;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        error = file->errorString();
        return nullptr;
    }
    const std::optional<Format> detected = detect(file.get(), error);
    if (!detected)
        return nullptr;
    // A capture is read in blocks of its own choosing, which Qt's buffer would
    // round up and keep: a block read after a jump is as small as the jump
    // needs, and a file changed under the reader is read as it is now. A log
    // goes line by line through Qt's buffer.
    if (*detected == Format::Capture) {
        file->close();
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            error = file->errorString();
            return nullptr;
        }
    }
    if (format)
        *format = *detected;
    return reader(*detected, std::move(file));
}

std::unique_ptr<RecordingReader> RecordingFile::reader(Format format, std::unique_ptr<QIODevice> device)
{
    if (format == Format::ValueLog)
        return std::make_unique<LogReader>(std::move(device));
    return std::make_unique<CaptureReader>(std::move(device));
}
