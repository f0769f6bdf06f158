// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "CaptureReader.h"
#include "RecordingFile.h"

#include <QBuffer>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Checks how a recording is recognised and read back, with each recording held in memory. Raw
// bytes are wrapped in a device; RecordingFile::detect() judges them by content, or a reader takes
// the device over and readAll() drains it into lines of text. Those lines hold the packets and
// then how the reading ended, so one list comparison covers times, values, order and the damage
// message together. The last test opens several readers on the same bytes and has each pick up at
// a position taken from another.
const QByteArray Header = "time,seconds,channel,received,X,Y,Z,Vert,Centr,Far\r\n";

// The device is handed over with its ownership, so each reader gets one of its own and no two
// share a read position. The data goes in before open(), because QBuffer refuses setData() once it
// is open.
std::unique_ptr<QIODevice> buffer(const QByteArray &data)
{
    auto device = std::make_unique<QBuffer>();
    device->setData(data);
    device->open(QIODevice::ReadOnly);
    return device;
}

// Every packet as "time channel value", then how the reading ended: "end", or
// "damaged" or "failed" with what damage() says.
QStringList readAll(RecordingReader &reader)
{
    // Reading starts from wherever the reader stands, not from the beginning, which is what lets
    // goesOnFromAPosition() compare the rest of a recording with the tail of a whole reading.
    QStringList read;
    RecordedPacket packet;
    for (;;) {
        switch (reader.next(packet)) {
        case RecordingReader::Result::Packet:
            read.append(QStringLiteral("%1 %2 %3").arg(packet.timeNs).arg(packet.channel).arg(packet.value));
            // Inside the switch this continues the outer loop; the other three results return, so
            // the list always closes with exactly one ending.
            continue;
        case RecordingReader::Result::End:
            read.append(QStringLiteral("end"));
            return read;
        case RecordingReader::Result::Damaged:
            read.append(QStringLiteral("damaged ") + reader.damage());
            return read;
        case RecordingReader::Result::Failed:
            read.append(QStringLiteral("failed ") + reader.damage());
            return read;
        }
    }
}

} // namespace

// What a recording's file holds, told by its content, and its packets read
// back as the line brought them: a capture's at the line's pace, a log's at
// their seconds, each stopping at the first damage and saying where.
class tst_RecordingFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before toldApartByContent() and then calls that once per row. The second
    // column holds either a format's name or the full text of the refusal.
    void toldApartByContent_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("format");
        QTest::newRow("a log") << Header + "2024-05-01T09:30:12.000Z,0.5,4,137,,,,137,,\r\n"
                               << "log";
        QTest::newRow("a log's header alone") << Header << "log";
        QTest::newRow("packets") << bytes({255, 1, 100, 255, 2, 50, 255, 3, 7}) << "capture";
        // Noise between packets does not rule out a capture: here 9 of the 15 bytes belong to
        // three complete packets and the other 6 to none.
        QTest::newRow("packets, a third noise")
            << bytes({255, 1, 100, 9, 255, 2, 50, 9, 9, 255, 3, 7, 9, 9, 9}) << "capture";
        // Channels 0, 7 and 200 still count as packets, since the form marker, channel, value is
        // what decides.
        QTest::newRow("packets of channels the sensor has not")
            << bytes({255, 0, 100, 255, 7, 50, 255, 200, 7}) << "capture";
        QTest::newRow("empty") << QByteArray() << "the file is empty";
        // The 20 bytes of the first line and the 11 of the second make the 31 in the message. None
        // of them is 255, so no packet can begin.
        QTest::newRow("another CSV")
            << QByteArray("time,channel,value\r\n0.5,4,137\r\n")
            << "it is neither a capture (--record) nor a log of values (--log): its first line is not "
               "the log's header, and of its first 31 bytes 0 are in the sensor's packets";
        // A stray 0xff among binary data is not enough. The one here takes the two zeros after it
        // as channel and value, which gives 3 bytes in packets out of 29.
        QTest::newRow("a PNG's first bytes")
            << bytes({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0,    0, 0, 0x0d, 'I', 'H', 'D',
                      'R',  0,   0,   2,   0xff, 0,    0,    1,    0xe0, 8, 6, 0,    0,   0})
            << "it is neither a capture (--record) nor a log of values (--log): its first line is not "
               "the log's header, and of its first 29 bytes 3 are in the sensor's packets";
        // Each 255 starts a packet afresh, so a run of them never completes one and the count
        // stays 0 however long the run.
        QTest::newRow("markers alone")
            << QByteArray(300, char(255))
            << "it is neither a capture (--record) nor a log of values (--log): its "
               "first line is not the log's header, and of its first 300 bytes 0 "
               "are in the sensor's packets";
    }
    void toldApartByContent()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, format);
        const std::unique_ptr<QIODevice> device = buffer(data);
        QString why;
        const std::optional<RecordingFile::Format> detected = RecordingFile::detect(device.get(), why);
        // A refusal is folded into the same string as the two formats, so a failing row prints the
        // reason detect() gave.
        const QString said = !detected                                      ? why
                             : *detected == RecordingFile::Format::ValueLog ? QStringLiteral("log")
                                                                            : QStringLiteral("capture");
        QCOMPARE(said, format);
        // Whatever the verdict, detect() has to put the device back at its start, or a reading
        // that follows would miss the bytes it looked at.
        QCOMPARE(device->pos(), qint64(0));
    }

    // A capture's packets come at the time their last byte crossed the line,
    // 960 bytes a second, from the capture's first byte.
    void captureTimes_data()
    {
        // Times are offset * 1'000'000'000 / 960, rounded down: one byte gives 1'041'666.67, so
        // 1'041'666. At 4 GiB the product is about 4.29e18, which still fits a qint64.
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("timeNs");
        QTest::newRow("the start") << qint64(0) << qint64(0);
        QTest::newRow("one byte") << qint64(1) << qint64(1'041'666);
        QTest::newRow("a packet") << qint64(3) << qint64(3'125'000);
        QTest::newRow("a second") << qint64(960) << qint64(1'000'000'000);
        QTest::newRow("4 GiB") << qint64(4294967296) << qint64(4'473'924'266'666'666);
    }
    void captureTimes()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, timeNs);
        QCOMPARE(CaptureReader::timeAt(offset), timeNs);
    }

    void capturePackets_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("one packet") << bytes({255, 4, 137}) << QStringList{"3125000 4 137", "end"};
        // Noise yields no packet but takes its time on the line: the first packet ends with byte
        // 4, at 4'166'666 ns, and the second with byte 7, at 7'291'666 ns.
        QTest::newRow("noise, and a channel the sensor has not")
            << bytes({7, 255, 9, 40, 255, 5, 130}) << QStringList{"4166666 9 40", "7291666 5 130", "end"};
        // The second 255 drops the packet begun at offset 0. Only channel 2 comes out, timed by
        // its last byte, the fifth.
        QTest::newRow("a marker restarts a packet")
            << bytes({255, 1, 255, 2, 100}) << QStringList{"5208333 2 100", "end"};
        QTest::newRow("noise after the last packet")
            << bytes({255, 6, 127, 1, 2}) << QStringList{"3125000 6 127", "end"};
        // An unfinished packet is damage, unlike trailing noise, and the offset named is that of
        // its marker, not the end of the file. The complete packet before it is still delivered.
        QTest::newRow("cut after a marker and a channel")
            << bytes({255, 4, 137, 255, 6})
            << QStringList{"3125000 4 137",
                           "damaged offset 3: the file ends inside the packet that begins there"};
        QTest::newRow("cut after a marker")
            << bytes({255, 4, 137, 9, 9, 255})
            << QStringList{"3125000 4 137",
                           "damaged offset 5: the file ends inside the packet that begins there"};
        // The marker is the last byte of the first 64 KiB, with channel and value beyond it, so a
        // reader must carry a begun packet from one block to the next. 65538 bytes at 960 a second
        // are 68.26875 s.
        QTest::newRow("a packet across the reader's blocks")
            << QByteArray(65535, '\0') + bytes({255, 3, 100}) << QStringList{"68268750000 3 100", "end"};
        QTest::newRow("nothing but noise") << QByteArray(100, '\x07') << QStringList{"end"};
    }
    void capturePackets()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, read);
        CaptureReader reader(buffer(data));
        QCOMPARE(readAll(reader), read);
    }

    void logPackets_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("read");
        // Time comes from the seconds column, not the timestamp. Two rows at the same 0.5 s are
        // both delivered in file order, and 1.000001 s keeps its last microsecond as 1'000'001'000
        // ns.
        QTest::newRow("rows") << Header + "2024-05-01T09:30:12.000Z,0.5,4,137,,,,137,,\r\n"
                                          "2024-05-01T09:30:12.000Z,0.5,1,3,-50,,,137,,\r\n"
                                          "2024-05-01T09:30:13.000Z,1.000001,6,254,-50,,,137,,254\r\n"
                              << QStringList{"500000000 4 137", "500000000 1 3", "1000001000 6 254", "end"};
        QTest::newRow("a row cut short")
            << Header + "2024-05-01T09:30:12.000Z,0.5,4,137,,,,137,,\r\n2024-05-01T09:30:12.000Z,0.6,4"
            << QStringList{"500000000 4 137", "damaged line 3: 3 fields, where a row has 10"};
        // These are the digits of the largest qint64 with the point set for microseconds. The
        // value fits as microseconds but not as nanoseconds, a thousand times more, so it must be
        // refused before it overflows.
        QTest::newRow("seconds no recording reaches")
            << Header + "2024-05-01T09:30:12.000Z,9223372036854.775807,4,137,,,,137,,\r\n"
            << QStringList{"damaged line 2: seconds beyond any recording's length"};
    }
    void logPackets()
    {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, read);
        const std::unique_ptr<RecordingReader> reader =
            RecordingFile::reader(RecordingFile::Format::ValueLog, buffer(data));
        QCOMPARE(readAll(*reader), read);
    }

    // A reader that goes to where another stood between two packets goes on
    // as that one did: the same packets, the same ending, lines counted on.
    void goesOnFromAPosition_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("data");
        // The noise puts every packet past the first 64 KiB, and the lone marker at the end makes
        // the reading end in damage at offset 70010, which a resumed reader must report as counted
        // from the file's start.
        QTest::newRow("a capture") << int(RecordingFile::Format::Capture)
                                   << QByteArray(70000, '\x05') +
                                          bytes({255, 1, 2, 7, 255, 3, 4, 255, 5, 6, 255});
        // The last row's seconds fall back from 0.9 to 0.8, which ends the reading there instead
        // of giving a fourth packet.
        QTest::newRow("a log") << int(RecordingFile::Format::ValueLog)
                               << Header + "2024-05-01T09:30:12.000Z,0.5,4,137,,,,137,,\r\n"
                                           "2024-05-01T09:30:12.000Z,0.7,2,3,,3,,137,,\r\n"
                                           "2024-05-01T09:30:12.000Z,0.9,5,8,,3,,137,8,\r\n"
                                           "2024-05-01T09:30:12.000Z,0.8,5,8,,3,,137,8,\r\n";
    }
    void goesOnFromAPosition()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, data);
        const auto kind = RecordingFile::Format(format);
        const std::unique_ptr<RecordingReader> first = RecordingFile::reader(kind, buffer(data));
        const QStringList whole = readAll(*first);
        // Three packets and one ending; the loop below relies on this, as it takes three packets
        // from the walker.
        QCOMPARE(whole.size(), 4);
        const std::unique_ptr<RecordingReader> walker = RecordingFile::reader(kind, buffer(data));
        RecordedPacket packet;
        // The walker's position is used before it moves on: after k packets it stands where
        // whole.mid(k) begins. For k = 2 the resumed reader must give the third packet and the
        // ending. Calling next() first would put it one packet ahead.
        for (int k = 0; k < 3; ++k) {
            const std::unique_ptr<RecordingReader> resumed = RecordingFile::reader(kind, buffer(data));
            QVERIFY(resumed->seek(walker->position()));
            QCOMPARE(readAll(*resumed), whole.mid(k));
            QCOMPARE(walker->next(packet), RecordingReader::Result::Packet);
        }
    }
};

// Runs without an application object, which these tests can do as they only read memory buffers
// and need no event loop.
QTEST_APPLESS_MAIN(tst_RecordingFile)
#include "tst_recordingfile.moc"
