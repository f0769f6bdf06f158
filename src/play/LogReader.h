// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordingReader.h"
#include "ValueLogReader.h"

#include <QCoreApplication>
#include <QIODevice>

#include <memory>
#include <optional>

// The packets of a log of decoded values (--log), read and checked row by row
// by ValueLogReader: each row is the packet of its channel with its value byte,
// at its seconds. The read-outs a row shows are not taken: played, the packets
// go through the decoder with the panel's settings as they stand. The first row
// that is not a row of the log ends the packets, and says which line it was.
class LogReader : public RecordingReader
{
    Q_DECLARE_TR_FUNCTIONS(LogReader)

public:
    // device stands at the log's header.
    explicit LogReader(std::unique_ptr<QIODevice> device);

    [[nodiscard]] Result next(RecordedPacket &packet) override;
    [[nodiscard]] Position position() const override;
    [[nodiscard]] Position packetPosition() const override { return m_packetPosition; }
    [[nodiscard]] bool seek(const Position &position) override;

private:
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<ValueLogReader> m_rows;
    std::optional<Result> m_ended;
    Position m_packetPosition;
};
