// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"
#include "SmallDisk.h"
#include "ValueLog.h"
#include "ValueLogFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// One applied packet as the tables write it.
struct Packet
{
    qint64 ns; // since the log's start
    int channel;
    int received;
    qint32 shown;
};
using Packets = std::vector<Packet>;

constexpr qint64 StartNs = 5'000'000'000;
constexpr qint64 May1st = 1714555812000;      // 2024-05-01T09:30:12.000Z
constexpr qint64 NewYearsEve = 1735689599000; // 2024-12-31T23:59:59.000Z
const QByteArray Header = "time,seconds,channel,received,X,Y,Z,Vert,Centr,Far\r\n";

void feed(ValueLog &log, const Packets &packets)
{
    for (const Packet &p : packets)
        log.add(StartNs + p.ns, p.channel, quint8(p.received), p.shown);
}

} // namespace

Q_DECLARE_METATYPE(Packets)

// The log's rows, written out, for packets as the link reports them, and
// what becomes of them on the way to a file: within a second, all of them at
// the end, and none lost that was counted written when the disk fills up.
class tst_ValueLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void rows_data()
    {
        QTest::addColumn<qint64>("startUtcMs");
        QTest::addColumn<ValueLog::Shown>("before");
        QTest::addColumn<Packets>("packets");
        QTest::addColumn<QByteArray>("expected"); // after the header
        const ValueLog::Shown none{};

        QTest::newRow("the read-outs fill as their channels' first packets come")
            << May1st << none
            << Packets{{12'345'678, 4, 137, 137}, {15'000'000, 1, 127, -254}, {18'125'999, 2, 0, 0}}
            << QByteArray("2024-05-01T09:30:12.012Z,0.012345,4,137,,,,137,,\r\n"
                          "2024-05-01T09:30:12.015Z,0.015000,1,127,-254,,,137,,\r\n"
                          "2024-05-01T09:30:12.018Z,0.018125,2,0,-254,0,,137,,\r\n");
        QTest::newRow("read-outs that showed before logging started")
            << May1st << ValueLog::Shown{0, 127, -56, std::nullopt, 130, 254} << Packets{{1'000, 3, 200, 90}}
            << QByteArray("2024-05-01T09:30:12.000Z,0.000001,3,200,0,127,90,,130,254\r\n");
        QTest::newRow("a channel's later packet replaces its read-out")
            << May1st << none << Packets{{0, 6, 10, 10}, {3'125'000, 6, 254, 254}, {6'250'000, 5, 0, 0}}
            << QByteArray("2024-05-01T09:30:12.000Z,0.000000,6,10,,,,,,10\r\n"
                          "2024-05-01T09:30:12.003Z,0.003125,6,254,,,,,,254\r\n"
                          "2024-05-01T09:30:12.006Z,0.006250,5,0,,,,,0,254\r\n");
        QTest::newRow("packets of one read share its time")
            << May1st << none << Packets{{7'000'000, 1, 100, -214}, {7'000'000, 3, 127, -56}}
            << QByteArray("2024-05-01T09:30:12.007Z,0.007000,1,100,-214,,,,,\r\n"
                          "2024-05-01T09:30:12.007Z,0.007000,3,127,-214,,-56,,,\r\n");
        QTest::newRow("minutes, hours, days and years roll over")
            << NewYearsEve + 999 << none
            << Packets{{0, 2, 1, 1}, {1'000'000, 2, 2, 2}, {61'000'000'000, 2, 3, 3}}
            << QByteArray("2024-12-31T23:59:59.999Z,0.000000,2,1,,1,,,,\r\n"
                          "2025-01-01T00:00:00.000Z,0.001000,2,2,,2,,,,\r\n"
                          "2025-01-01T00:01:00.999Z,61.000000,2,3,,3,,,,\r\n");
        QTest::newRow("hours of logging")
            << May1st << none << Packets{{3 * 3600'000'000'000 + 7, 4, 9, 9}}
            << QByteArray("2024-05-01T12:30:12.000Z,10800.000000,4,9,,,,9,,\r\n");
        QTest::newRow("a clock before the start is held at the start")
            << May1st << none << Packets{{-5'000'000, 4, 1, 1}}
            << QByteArray("2024-05-01T09:30:12.000Z,0.000000,4,1,,,,1,,\r\n");
        QTest::newRow("no channel, no row")
            << May1st << none << Packets{{0, 0, 1, 1}, {0, 7, 1, 1}} << QByteArray();
    }
    void rows()
    {
        QFETCH(qint64, startUtcMs);
        QFETCH(ValueLog::Shown, before);
        QFETCH(Packets, packets);
        QFETCH(QByteArray, expected);
        for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German), QLocale(QLocale::Arabic)}) {
            QLocale::setDefault(locale);
            QBuffer buffer;
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            ValueLog log(&buffer, StartNs, startUtcMs, before);
            feed(log, packets);
            QVERIFY(log.flush());
            QCOMPARE(buffer.data(), Header + expected);
            QCOMPARE(log.rowsWritten(), qint64(expected.count('\n')));
        }
    }

    // Rows wait in memory until flush(); a flush writes the ones waiting, once.
    void rowsGoOutAtFlush()
    {
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        ValueLog log(&buffer, StartNs, May1st);
        feed(log, {{0, 4, 1, 1}});
        QCOMPARE(buffer.data(), QByteArray());
        QVERIFY(log.hasPending());
        QVERIFY(log.flush());
        QVERIFY(!log.hasPending());
        QCOMPARE(buffer.data(), Header + "2024-05-01T09:30:12.000Z,0.000000,4,1,,,,1,,\r\n");
        feed(log, {{1'000'000, 4, 2, 2}});
        QVERIFY(log.flush());
        QVERIFY(log.flush());
        QCOMPARE(buffer.data(), Header + "2024-05-01T09:30:12.000Z,0.000000,4,1,,,,1,,\r\n" +
                                    "2024-05-01T09:30:12.001Z,0.001000,4,2,,,,2,,\r\n");
        QCOMPARE(log.rowsWritten(), qint64(2));
    }

    // The device refuses a write whole: the rows it took stay, counted; the
    // first failure ends the log and nothing more is tried.
    void aFullDiskKeepsWhatItTook()
    {
        DiskLog disk;
        const QByteArray row = "2024-05-01T09:30:12.000Z,0.000000,4,1,,,,1,,\r\n";
        SmallDisk device(Header.size() + 2 * row.size(), disk);
        ValueLog log(&device, StartNs, May1st);
        feed(log, {{0, 4, 1, 1}});
        QVERIFY(log.flush());
        feed(log, {{0, 4, 1, 1}});
        QVERIFY(log.flush());
        feed(log, {{0, 4, 1, 1}});
        QVERIFY(!log.flush());
        QVERIFY(log.failed());
        QCOMPARE(log.failureReason(), "No space left on device");
        QCOMPARE(log.rowsWritten(), qint64(2));
        QCOMPARE(disk.written, Header + row + row);
        const int writes = disk.writes;
        feed(log, {{0, 4, 1, 1}});
        QVERIFY(!log.flush());
        QCOMPARE(disk.writes, writes);
    }

    // A real file on a disk that fills part way through a flush: the system
    // takes what fits; the row it cut is taken off again, so that the file
    // ends with whole rows, as many as counted written.
    void aFileCutByAFullDiskEndsWithWholeRows_data()
    {
        QTest::addColumn<int>("room");    // bytes beyond the header
        QTest::addColumn<int>("written"); // whole rows that fit
        const int row = int(QByteArray("2024-05-01T09:30:12.000Z,0.000000,4,1,,,,1,,\r\n").size());
        QTest::newRow("in the middle of a row") << 2 * row + row / 2 << 2;
        QTest::newRow("just after a row's line end") << 3 * row << 3;
        QTest::newRow("within the header") << -5 << 0;
    }
    void aFileCutByAFullDiskEndsWithWholeRows()
    {
        QFETCH(int, room);
        QFETCH(int, written);
        const QString path = m_dir.filePath(QStringLiteral("cut-%1.csv").arg(room));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered));
        ValueLog log(&file, StartNs, May1st);
        for (int i = 0; i < 5; ++i)
            feed(log, {{0, 4, 1, 1}});
        {
            const FileSizeLimit limit(rlim_t(Header.size() + room));
            QVERIFY(limit.active());
            QVERIFY(!log.flush());
        }
        QVERIFY(!log.failureReason().isEmpty());
        QCOMPARE(log.rowsWritten(), qint64(written));
        file.close();
        QByteArray expected = written > 0 || room >= 0 ? Header : QByteArray();
        for (int i = 0; i < written; ++i)
            expected += "2024-05-01T09:30:12.000Z,0.000000,4,1,,,,1,,\r\n";
        QCOMPARE(fileContents(path), expected);
    }

    // The file: new only, every row out within a second, all of them when it goes.
    void aLogFileIsNewOnly()
    {
        const QString path = m_dir.filePath("existing.csv");
        {
            QFile existing(path);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            QCOMPARE(existing.write("kept"), 4);
        }
        QString error;
        bool exists = false;
        QVERIFY(!ValueLogFile::create(path, 0, {}, error, exists));
        QVERIFY(exists);
        QCOMPARE(fileContents(path), QByteArray("kept"));

        exists = true;
        QVERIFY(!ValueLogFile::create(m_dir.filePath("no-such-folder/log.csv"), 0, {}, error, exists));
        QVERIFY(!exists);
        QVERIFY(!error.isEmpty());
    }

    void rowsReachTheFileWithinASecond()
    {
        const QString path = m_dir.filePath("second.csv");
        QString error;
        bool exists = true;
        auto log = ValueLogFile::create(path, StartNs, {}, error, exists);
        QVERIFY2(log, qPrintable(error));
        QCOMPARE(fileContents(path), Header);
        QVERIFY(log->add(StartNs, 4, 1, 1));
        QVERIFY(log->add(StartNs + 1'000'000, 5, 2, 2));
        QCOMPARE(fileContents(path), Header);
        QTRY_COMPARE_WITH_TIMEOUT(fileContents(path).count('\n'), qsizetype(3),
                                  ValueLogFile::FlushIntervalMs + 500);
        QVERIFY(log->add(StartNs + 2'000'000, 6, 3, 3));
        log.reset();
        QCOMPARE(fileContents(path).count('\n'), qsizetype(4));
        QVERIFY(fileContents(path).endsWith(",0.002000,6,3,,,,1,2,3\r\n"));
    }

    // The first failure is told once, and the rows counted written are the file's.
    void aFailingFileIsToldOnce()
    {
        DiskLog disk;
        const QByteArray row = "2024-05-01T09:30:12.000Z,0.000000,4,1,,,,1,,\r\n";
        ValueLogFile log(std::make_unique<SmallDisk>(Header.size() + row.size(), disk), "full.csv", 0, {});
        int told = 0;
        connect(&log, &ValueLogFile::writingFailed, this, [&] { ++told; });
        QVERIFY(log.add(0, 4, 1, 1));
        QVERIFY(log.finish());
        QVERIFY(log.add(0, 4, 1, 1));
        QVERIFY(!log.finish());
        QCOMPARE(told, 1);
        QVERIFY(!log.add(0, 4, 1, 1));
        QVERIFY(!log.finish());
        QCOMPARE(told, 1);
        QCOMPARE(log.rowsWritten(), qint64(1));
        QCOMPARE(log.failureMessage(), "Ошибка записи в файл full.csv: запись значений остановлена");
        // The wall clock's time is now's; the rest is the row's.
        QCOMPARE(disk.written.size(), Header.size() + row.size());
        QVERIFY(disk.written.startsWith(Header));
        QVERIFY(disk.written.endsWith(row.mid(24)));
    }
};

QTEST_MAIN(tst_ValueLog)
#include "tst_valuelog.moc"
