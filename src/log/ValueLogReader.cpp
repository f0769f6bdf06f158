// SPDX-License-Identifier: GPL-3.0-or-later
#include "ValueLogReader.h"

#include <QDateTime>
#include <QIODevice>
#include <QList>

#include <charconv>
#include <limits>

namespace {

constexpr int Fields = 4 + ValueLog::Channels;

// The header as one line, without its line end.
QByteArray headerLine()
{
    return ValueLog::header().chopped(2);
}

QByteArray withoutLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The fields of one record, quotes taken off; false when the quotes do not close.
bool splitRecord(const QByteArray &line, QList<QByteArray> &fields)
{
    fields.clear();
    QByteArray field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (quoted) {
            if (c != '"') {
                field.append(c);
            } else if (i + 1 < line.size() && line.at(i + 1) == '"') {
                field.append('"');
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == ',') {
            fields.append(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else {
            field.append(c);
        }
    }
    fields.append(field);
    return !quoted;
}

// A whole decimal number, optionally negative, nothing around it.
bool wholeNumber(const QByteArray &text, qint64 &value)
{
    if (text.isEmpty())
        return false;
    const char *end = text.constData() + text.size();
    const auto result = std::from_chars(text.constData(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Seconds with up to six decimals, '.' as the mark: "12.345678", "3", "0.5".
bool seconds(const QByteArray &text, qint64 &microseconds)
{
    const qsizetype dot = text.indexOf('.');
    const QByteArray whole = dot < 0 ? text : text.left(dot);
    const QByteArray fraction = dot < 0 ? QByteArray() : text.mid(dot + 1);
    qint64 s = 0;
    if (whole.isEmpty() || whole.startsWith('-') || whole.startsWith('+') || !wholeNumber(whole, s))
        return false;
    if (fraction.size() > 6 || (dot >= 0 && fraction.isEmpty()))
        return false;
    qint64 f = 0;
    for (const char c : fraction) {
        if (c < '0' || c > '9')
            return false;
        f = f * 10 + (c - '0');
    }
    for (qsizetype i = fraction.size(); i < 6; ++i)
        f *= 10;
    if (s > (std::numeric_limits<qint64>::max() - f) / 1'000'000)
        return false;
    microseconds = s * 1'000'000 + f;
    return true;
}

// UTC, ISO 8601, milliseconds: 2024-05-01T09:30:12.345Z.
bool utcTime(const QByteArray &text)
{
    if (text.size() != 24 || !text.endsWith('Z') || text.at(10) != 'T' || text.at(19) != '.')
        return false;
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).isValid();
}

QString shownText(const QByteArray &text)
{
    return QString::fromUtf8(text.left(40));
}

} // namespace

ValueLogReader::ValueLogReader(QIODevice *device) : m_device(device) {}

ValueLogReader::ValueLogReader(QIODevice *device, qint64 lines, qint64 lastMicroseconds)
    : m_device(device), m_line(lines), m_lastMicroseconds(lastMicroseconds)
{}

bool ValueLogReader::startsWithHeader(QIODevice *device)
{
    const QByteArray start = device->peek(ValueLog::header().size());
    const qsizetype lineEnd = start.indexOf('\n');
    return withoutLineEnd(lineEnd < 0 ? start : start.left(lineEnd + 1)) == headerLine();
}

ValueLogReader::Result ValueLogReader::malformed(const QString &what)
{
    m_failed = true;
    m_error = QStringLiteral("line %1: %2").arg(m_line).arg(what);
    return Result::Malformed;
}

ValueLogReader::Result ValueLogReader::next(Row &row)
{
    if (m_failed)
        return Result::Malformed;
    for (;;) {
        if (m_device->atEnd()) {
            if (m_line == 0) {
                m_line = 1;
                return malformed(QStringLiteral("the file is empty, where a header was expected"));
            }
            return Result::End;
        }
        // A record longer than any row can be is damage, not a row.
        const QByteArray raw = m_device->readLine(4096);
        ++m_line;
        if (!raw.endsWith('\n') && !m_device->atEnd())
            return malformed(QStringLiteral("a line far longer than any row"));
        const QByteArray line = withoutLineEnd(raw);
        if (m_line == 1) {
            if (line != headerLine())
                return malformed(QStringLiteral("not a log of decoded values: the first line must be %1")
                                     .arg(QString::fromLatin1(headerLine())));
            continue;
        }
        // A last line end after the last record is what most writers leave.
        if (line.isEmpty() && m_device->atEnd())
            return Result::End;
        QList<QByteArray> fields;
        if (!splitRecord(line, fields))
            return malformed(QStringLiteral("a quoted field that does not end"));
        if (fields.size() != Fields)
            return malformed(QStringLiteral("%1 fields, where a row has %2").arg(fields.size()).arg(Fields));
        if (!parseRow(fields, row))
            return Result::Malformed;
        return Result::Row;
    }
}

bool ValueLogReader::parseRow(const QList<QByteArray> &fields, Row &row)
{
    if (!utcTime(fields.at(0))) {
        (void)malformed(QStringLiteral("time \"%1\" is not a UTC time like 2024-05-01T09:30:12.345Z")
                            .arg(shownText(fields.at(0))));
        return false;
    }
    qint64 microseconds = 0;
    if (!seconds(fields.at(1), microseconds)) {
        (void)malformed(QStringLiteral("seconds \"%1\" is not a number of seconds like 12.345678")
                            .arg(shownText(fields.at(1))));
        return false;
    }
    if (microseconds < m_lastMicroseconds) {
        (void)malformed(QStringLiteral("seconds %1 goes back from the row before")
                            .arg(QString::fromLatin1(fields.at(1))));
        return false;
    }
    qint64 channel = 0;
    if (!wholeNumber(fields.at(2), channel) || channel < 1 || channel > ValueLog::Channels) {
        (void)malformed(QStringLiteral("channel \"%1\" is not 1 to 6").arg(shownText(fields.at(2))));
        return false;
    }
    qint64 received = 0;
    if (!wholeNumber(fields.at(3), received) || received < 0 || received > 254) {
        (void)malformed(
            QStringLiteral("received \"%1\" is not a value 0 to 254").arg(shownText(fields.at(3))));
        return false;
    }
    ValueLog::Shown shown;
    for (int c = 0; c < ValueLog::Channels; ++c) {
        const QByteArray &text = fields.at(4 + c);
        if (text.isEmpty())
            continue;
        qint64 number = 0;
        if (!wholeNumber(text, number) || number < std::numeric_limits<qint32>::min() ||
            number > std::numeric_limits<qint32>::max()) {
            (void)malformed(
                QStringLiteral("%1 \"%2\" is not a whole number")
                    .arg(QString::fromLatin1(headerLine().split(',').at(4 + c)), shownText(text)));
            return false;
        }
        shown[std::size_t(c)] = qint32(number);
    }
    m_lastMicroseconds = microseconds;
    row.microseconds = microseconds;
    row.channel = int(channel);
    row.received = quint8(received);
    row.shown = shown;
    return true;
}
