// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ValueLog.h"

#include <QString>
#include <QtGlobal>

class QIODevice;

// Reads a log of decoded values (ValueLog) row by row, checking each: the
// header as the tool writes it, ten fields a row, a UTC time with milliseconds,
// seconds that never go back, a channel 1 to 6, a value byte 0 to 254 and
// read-outs that are whole numbers or empty. Fields may be quoted, as a
// spreadsheet saving the file may quote them; records end with CRLF or LF.
class ValueLogReader
{
public:
    struct Row
    {
        qint64 microseconds = 0; // since logging started
        int channel = 0;
        quint8 received = 0;
        ValueLog::Shown shown;
    };

    enum class Result
    {
        Row,
        End,
        Malformed,
    };

    // Reads from device, open for reading, from where it stands.
    explicit ValueLogReader(QIODevice *device);
    // Goes on where another reader of the same log stood between two rows:
    // device stands at the start of line lines + 1 (the header is line 1), and
    // the row before it was at lastMicroseconds.
    ValueLogReader(QIODevice *device, qint64 lines, qint64 lastMicroseconds);

    // Whether device's next line is a log's header; reads nothing.
    [[nodiscard]] static bool startsWithHeader(QIODevice *device);

    // The next row; the header first time. Malformed leaves error() saying
    // which line (counting from 1) and what is wrong; nothing is read after it.
    [[nodiscard]] Result next(Row &row);
    [[nodiscard]] QString error() const { return m_error; }
    // Lines read so far, the header among them.
    [[nodiscard]] qint64 line() const { return m_line; }
    // The seconds of the last row read, in microseconds.
    [[nodiscard]] qint64 lastMicroseconds() const { return m_lastMicroseconds; }

private:
    [[nodiscard]] Result malformed(const QString &what);
    [[nodiscard]] bool parseRow(const QList<QByteArray> &fields, Row &row);

    QIODevice *m_device;
    qint64 m_line = 0;
    qint64 m_lastMicroseconds = 0;
    bool m_failed = false;
    QString m_error;
};
