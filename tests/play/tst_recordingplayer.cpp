// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "CaptureReader.h"
#include "RecordingPlayer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

constexpr int Timeout = 20000;
const QByteArray Header = "time,seconds,channel,received,X,Y,Z,Vert,Centr,Far\r\n";
const QByteArray Row = "2024-05-01T09:30:12.000Z,0.5,4,137,,,,137,,\r\n";

// Packets of every channel in turn, values rising: count of them.
QByteArray packets(int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data.append(bytes({255, 1 + i % 6, (i * 7) % 255}));
    return data;
}

QString applied(const SensorLink::Batch &batch)
{
    QStringList text;
    for (const AppliedPacket &packet : batch.packets)
        text.append(QStringLiteral("%1:%2=%3").arg(packet.channel).arg(packet.received).arg(packet.shown));
    return text.join(QLatin1Char(' '));
}

// What a decoder fed data from the start applies, packet by packet, and what
// it shows after the first `after` packets (the latest of each channel).
QStringList appliedFromTheStart(const QByteArray &data)
{
    SensorDecoder decoder;
    QStringList text;
    decoder.feed(data, SensorDecoder::Settings{10, 60, 0, -28}, [&](const AppliedPacket &packet) {
        text.append(QStringLiteral("%1:%2=%3").arg(packet.channel).arg(packet.received).arg(packet.shown));
    });
    return text;
}

QString latestAfter(const QByteArray &data, int after)
{
    SensorDecoder decoder;
    std::array<QString, 7> latest;
    decoder.feed(
        data.left(3 * after), SensorDecoder::Settings{10, 60, 0, -28}, [&](const AppliedPacket &packet) {
            latest[packet.channel] =
                QStringLiteral("%1:%2=%3").arg(packet.channel).arg(packet.received).arg(packet.shown);
        });
    QStringList text;
    for (const QString &one : latest)
        if (!one.isEmpty())
            text.append(one);
    return text.join(QLatin1Char(' '));
}

} // namespace

// The player on files of its own: every packet once, in order, at ×8; jumps
// and steps giving the state that playing from the start gives; a loop; and
// files it cannot play, or not to their end, said with their name and place.
class tst_RecordingPlayer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return {};
        return path;
    }

    // Opens path and runs the event loop until the player has opened it or failed.
    static bool opened(RecordingPlayer &player, const QString &path)
    {
        QSignalSpy done(&player, &RecordingPlayer::opened);
        QEventLoop loop;
        connect(&player, &RecordingPlayer::opened, &loop, &QEventLoop::quit);
        connect(&player, &RecordingPlayer::openFailed, &loop, &QEventLoop::quit);
        QTimer::singleShot(Timeout, &loop, &QEventLoop::quit);
        player.open(path);
        if (player.isOpening())
            loop.exec();
        return !done.isEmpty();
    }

    static void setStartSettings(RecordingPlayer &player)
    {
        player.setWindowLength(10);
        player.setTrimX(60);
        player.setTrimY(0);
        player.setTrimZ(-28);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void badFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<quint64>("packets");
        QTest::addColumn<QString>("said"); // after the file's path and ": "
        QTest::newRow("empty") << "empty.bin" << QByteArray() << false << quint64(0) << "the file is empty";
        QTest::newRow("another format")
            << "picture.png" << bytes({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a}) << false << quint64(0)
            << "it is neither a capture (--record) nor a log of values (--log): its first line is not the "
               "log's header, and of its first 8 bytes 0 are in the sensor's packets";
        QTest::newRow("a capture cut in a packet")
            << "cut.bin" << packets(40) + bytes({255, 2}) << true << quint64(40)
            << "offset 120: the file ends inside the packet that begins there";
        QTest::newRow("a log with a malformed row")
            << "bad-row.csv" << Header + Row + Row + "2024-05-01T09:30:12.000Z,0.6,9,137,,,,137,,\r\n" + Row
            << true << quint64(2) << "line 4: channel \"9\" is not 1 to 6";
        QTest::newRow("a log malformed from its first row")
            << "bad.csv" << Header + "2024-05-01T09:30:12.000Z,x,4,137,,,,137,,\r\n"
            << false << quint64(0) << "line 2: seconds \"x\" is not a number of seconds like 12.345678";
        QTest::newRow("a log of no rows")
            << "header.csv" << Header << false << quint64(0) << "it holds no packet of the sensor's to play";
    }
    void badFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(bool, plays);
        QFETCH(quint64, packets);
        QFETCH(QString, said);
        const QString path = write(name, data);
        QVERIFY(!path.isEmpty());
        RecordingPlayer player(100);
        QSignalSpy failed(&player, &RecordingPlayer::openFailed);
        QCOMPARE(opened(player, path), plays);
        QCOMPARE(player.packets(), packets);
        if (plays) {
            QCOMPARE(player.damage(), path + QStringLiteral(": ") + said);
            QVERIFY(failed.isEmpty());
        } else {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.at(0).at(0).toString(), path + QStringLiteral(": ") + said);
            QVERIFY(!player.isOpen());
        }
    }

    void notAFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::newRow("a folder") << "folder"
                                  << "it is not a file";
        QTest::newRow("missing") << "missing.bin"
                                 << "No such file or directory";
    }
    void notAFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, said);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
        RecordingPlayer player(100);
        QSignalSpy failed(&player, &RecordingPlayer::openFailed);
        QVERIFY(!opened(player, m_dir.filePath(name)));
        QCOMPARE(failed.at(0).at(0).toString(), m_dir.filePath(name) + QStringLiteral(": ") + said);
    }

    // A file past 4 GiB is read as it plays, never held: its size, its places
    // and its times beyond 32 bits. A hole of zeros is noise the reader skips.
    void fourGigabytes()
    {
        const QString path = m_dir.filePath(QStringLiteral("huge.bin"));
        constexpr int Start = 30000;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(packets(Start)) == 3 * Start);
            QVERIFY(file.seek(qint64(4) << 30));
            QVERIFY(file.write(bytes({255, 2, 50, 255, 3})) == 5);
        }
        RecordingPlayer player(100);
        QVERIFY(opened(player, path));
        QCOMPARE(player.packets(), quint64(Start + 1));
        QCOMPARE(player.lengthNs(), CaptureReader::timeAt((qint64(4) << 30) + 3));
        QCOMPARE(player.damage(),
                 path + QStringLiteral(": offset 4294967299: the file ends inside the packet "
                                       "that begins there"));
        QVERIFY(player.index()->memoryBytes() < 256 * 1024);
        QSignalSpy restored(&player, &RecordingPlayer::stateRestored);
        player.seek(player.lengthNs());
        QCOMPARE(restored.size(), 1);
        QCOMPARE(applied(restored.at(0).at(0).value<SensorLink::Batch>()).contains(QStringLiteral("2:50=50")),
                 true);
    }

    // Every packet once, in order, as a decoder fed the file from its start
    // applies them; then the end.
    void playsEveryPacket()
    {
        const QByteArray data = packets(400);
        const QString path = write(QStringLiteral("every.bin"), data);
        RecordingPlayer player(100);
        setStartSettings(player);
        QVERIFY(opened(player, path));
        QStringList seen;
        connect(&player, &RecordingPlayer::readingsApplied, this,
                [&seen](const SensorLink::Batch &batch) { seen.append(applied(batch).split(' ')); });
        QSignalSpy ended(&player, &RecordingPlayer::ended);
        player.setSpeed(8.0);
        player.play();
        QVERIFY(player.playing());
        QVERIFY(ended.wait(Timeout));
        QCOMPARE(seen, appliedFromTheStart(data));
        QVERIFY(!player.playing());
        QCOMPARE(player.positionNs(), player.lengthNs());
        QCOMPARE(player.packetsApplied(), quint64(400));
    }

    // A seek gives the state after every packet up to there; steps go one
    // packet either way.
    void seeksAndSteps()
    {
        const QByteArray data = packets(1000);
        const QString path = write(QStringLiteral("seek.bin"), data);
        RecordingPlayer player(100);
        setStartSettings(player);
        QVERIFY(opened(player, path));
        QSignalSpy restored(&player, &RecordingPlayer::stateRestored);
        QSignalSpy stepped(&player, &RecordingPlayer::readingsApplied);

        player.seek(CaptureReader::timeAt(3 * 700));
        QCOMPARE(player.packetsApplied(), quint64(700));
        QCOMPARE(applied(restored.last().at(0).value<SensorLink::Batch>()), latestAfter(data, 700));

        player.stepForward();
        QCOMPARE(player.packetsApplied(), quint64(701));
        QCOMPARE(applied(stepped.last().at(0).value<SensorLink::Batch>()), appliedFromTheStart(data).at(700));
        QCOMPARE(player.positionNs(), CaptureReader::timeAt(3 * 701));

        player.stepBack();
        player.stepBack();
        QCOMPARE(player.packetsApplied(), quint64(699));
        QCOMPARE(applied(restored.last().at(0).value<SensorLink::Batch>()), latestAfter(data, 699));
        QCOMPARE(player.positionNs(), CaptureReader::timeAt(3 * 699));

        player.seek(0);
        QCOMPARE(player.packetsApplied(), quint64(0));
        QCOMPARE(applied(restored.last().at(0).value<SensorLink::Batch>()), QString());
    }

    // Looping, the end leads back to the start state and on.
    void loops()
    {
        const QString path = write(QStringLiteral("loop.bin"), packets(30));
        RecordingPlayer player(100);
        QVERIFY(opened(player, path));
        player.setLoop(true);
        player.setSpeed(8.0);
        QSignalSpy jumped(&player, &RecordingPlayer::positionJumped);
        QSignalSpy ended(&player, &RecordingPlayer::ended);
        player.play();
        while (jumped.size() < 2)
            QVERIFY(jumped.wait(Timeout));
        QVERIFY(player.playing());
        QVERIFY(ended.isEmpty());
        QCOMPARE(jumped.at(0).at(0).toLongLong(), qint64(0));
        player.pause();
        QVERIFY(!player.playing());
    }

    // A file cut short under the player stops it with its name and place.
    void fileCutWhilePlaying()
    {
        const QString path = write(QStringLiteral("going.bin"), packets(600));
        RecordingPlayer player(100);
        QVERIFY(opened(player, path));
        QVERIFY(QFile::resize(path, 30));
        QSignalSpy failed(&player, &RecordingPlayer::failed);
        player.seek(player.lengthNs());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(),
                 path +
                     QStringLiteral(": the file has changed since it was opened: its packet 513 is no longer "
                                    "there"));
        QVERIFY(!player.isOpen());
    }
};

QTEST_GUILESS_MAIN(tst_RecordingPlayer)
#include "tst_recordingplayer.moc"
