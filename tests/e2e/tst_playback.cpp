// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"
#include "RecordingPlayer.h"
#include "SensorChannels.h"
#include "SimulatorProcess.h"
#include "ToolStart.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <sys/types.h>

namespace {

constexpr int Timeout = 20000;
constexpr int Packets = 900;
const QByteArray Header = "time,seconds,channel,received,X,Y,Z,Vert,Centr,Far";

// A log's rows without their header and times: "channel,received,X,...,Far".
QList<QByteArray> rowsOf(const QString &path)
{
    QList<QByteArray> lines = fileContents(path).split('\n');
    if (lines.isEmpty() || lines.takeFirst() != Header + '\r')
        return {};
    QList<QByteArray> rows;
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        rows.append(line.trimmed().split(',').mid(2).join(','));
    }
    return rows;
}

// What the read-outs show, written as the log writes a row's last six fields.
struct ReadOuts
{
    std::array<std::optional<qint32>, SensorChannels::Count + 1> shown;
    std::array<float, SensorChannels::Count + 1> value{};

    void take(const AppliedPacket &packet)
    {
        shown[packet.channel] = packet.shown;
        value[packet.channel] = packet.value;
    }
    [[nodiscard]] QByteArray row(const AppliedPacket &packet) const
    {
        QByteArray text = QByteArray::number(packet.channel) + ',' + QByteArray::number(packet.received);
        for (int channel = 1; channel <= SensorChannels::Count; ++channel)
            text += ',' + (shown[channel] ? QByteArray::number(*shown[channel]) : QByteArray());
        return text;
    }
};

} // namespace

// A flight recorded by the tool from the simulated sensor, both ways at once
// (--record and --log), played back: from the start, every packet gives the
// read-outs the live run logged after it; a jump to any packet's time gives
// those read-outs at once, and the angles they stand for.
class tst_Playback : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_capture;
    QString m_log;

    static RecordingPlayer *openedPlayer(const QString &path, QObject *parent)
    {
        auto *player = new RecordingPlayer(100, parent);
        // The panel's start settings, as the live run had them.
        player->setWindowLength(10);
        player->setTrimX(60);
        player->setTrimY(0);
        player->setTrimZ(-28);
        QSignalSpy opened(player, &RecordingPlayer::opened);
        player->open(path);
        return opened.wait(Timeout) ? player : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_capture = m_dir.filePath("flight.bin");
        m_log = m_dir.filePath("flight.csv");
        // A flaky line: noise before some packets, bytes handed over in pieces.
        SimulatorProcess simulator;
        QVERIFY(simulator.start(SIM_EXECUTABLE, {"--seed", "37", "--noise", "0.05", "--split", "--count",
                                                 QString::number(Packets)}));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        QProcess tool;
        QVERIFY(ToolStart::startTool(tool, ATTITUDE_EXECUTABLE,
                                     {"--port", simulator.path(), "--record", m_capture, "--log", m_log},
                                     Timeout, environment));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(m_log).size(), Packets, Timeout);
        QVERIFY(::kill(pid_t(tool.processId()), SIGTERM) == 0 && tool.waitForFinished(Timeout));
        QCOMPARE(tool.exitCode(), 0);
    }

    void playedFromTheStart_data()
    {
        QTest::addColumn<QString>("recording");
        QTest::newRow("the capture") << "flight.bin";
        QTest::newRow("the log") << "flight.csv";
    }
    void playedFromTheStart()
    {
        QFETCH(QString, recording);
        RecordingPlayer *player = openedPlayer(m_dir.filePath(recording), this);
        QVERIFY(player);
        QCOMPARE(player->damage(), QString());
        ReadOuts readOuts;
        QList<QByteArray> played;
        connect(player, &RecordingPlayer::readingsApplied, this, [&](const SensorLink::Batch &batch) {
            for (const AppliedPacket &packet : batch.packets) {
                readOuts.take(packet);
                played.append(readOuts.row(packet));
            }
        });
        QSignalSpy ended(player, &RecordingPlayer::ended);
        player->setSpeed(8.0);
        player->play();
        QVERIFY(ended.wait(Timeout));
        QCOMPARE(played, rowsOf(m_log));
        delete player;
    }

    void jumpedTo_data()
    {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<int>("packet"); // counting from 1
        for (const char *recording : {"flight.bin", "flight.csv"}) {
            for (const int packet : {1, 7, 256, 257, 600, Packets - 1, Packets})
                QTest::addRow("%s, packet %d", recording, packet) << QString::fromLatin1(recording) << packet;
        }
    }
    void jumpedTo()
    {
        QFETCH(QString, recording);
        QFETCH(int, packet);
        RecordingPlayer *player = openedPlayer(m_dir.filePath(recording), this);
        QVERIFY(player);
        // Stepping through the recording finds the packet's time.
        const QList<QByteArray> live = rowsOf(m_log);
        std::vector<qint64> times;
        connect(player, &RecordingPlayer::positionJumped, this, [&](qint64 at) { times.push_back(at); });
        for (int i = 0; i < packet; ++i)
            player->stepForward();
        QCOMPARE(player->packetsApplied(), quint64(packet));
        const qint64 at = times.back();
        player->seek(0);
        QCOMPARE(player->packetsApplied(), quint64(0));

        QSignalSpy restored(player, &RecordingPlayer::stateRestored);
        player->seek(at);
        // A capture's packets each have a time of their own; a log's packets
        // applied in one read share theirs, and a jump there applies them all.
        const int applied = int(player->packetsApplied());
        if (recording.endsWith(".bin"))
            QCOMPARE(applied, packet);
        QVERIFY(applied >= packet);
        ReadOuts readOuts;
        for (const AppliedPacket &latest : restored.last().at(0).value<SensorLink::Batch>().packets)
            readOuts.take(latest);
        // The read-outs of the live run's row for that packet.
        const QList<QByteArray> fields = live.at(applied - 1).split(',');
        for (int channel = 1; channel <= SensorChannels::Count; ++channel) {
            const QByteArray &logged = fields.at(1 + channel);
            QCOMPARE(readOuts.shown[channel] ? QByteArray::number(*readOuts.shown[channel]) : QByteArray(),
                     logged);
        }
        // The angles they stand for: X and Z their read-outs, Y's the value
        // received and the trim 0, the others from the value.
        const auto number = [&fields](int channel) { return fields.at(1 + channel).toInt(); };
        const float angles[] = {0.0f,
                                float(number(1)),
                                float(number(2) - 127),
                                float(number(3)),
                                float((number(4) - 127) / 10.0),
                                float((number(5) - 127) / 10.0),
                                float((number(6) - 127) / 3.0 + 60.0)};
        for (int channel = 1; channel <= SensorChannels::Count; ++channel) {
            if (readOuts.shown[channel])
                QCOMPARE(readOuts.value[channel], angles[channel]);
        }
        delete player;
    }
};

QTEST_GUILESS_MAIN(tst_Playback)
#include "tst_playback.moc"
