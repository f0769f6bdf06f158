// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordingReader.h"

#include <QCoreApplication>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

// A recording on disk: a capture of the line's bytes (--record) or a log of
// decoded values (--log), told apart by what the file holds, whatever its name:
// a log begins with the log's header, a capture with the sensor's packets.
class RecordingFile
{
    Q_DECLARE_TR_FUNCTIONS(RecordingFile)

public:
    enum class Format
    {
        Capture,
        ValueLog,
    };

    // How much of a file's start detect() looks at.
    static constexpr qint64 SampleBytes = 64 * 1024;

    // What device, open for reading and standing at its start, holds; none for
    // anything else, with why set to the reason in the operator's words.
    // Reads nothing (it peeks).
    [[nodiscard]] static std::optional<Format> detect(QIODevice *device, QString &why);

    // Opens path and a reader of its packets from the start, format set to what
    // it holds; null with error set to what is wrong, the file's name not in it.
    [[nodiscard]] static std::unique_ptr<RecordingReader> open(const QString &path, Format *format,
                                                               QString &error);
    // A reader of format for device, standing at its start.
    [[nodiscard]] static std::unique_ptr<RecordingReader> reader(Format format,
                                                                 std::unique_ptr<QIODevice> device);
};
