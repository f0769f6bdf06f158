// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "Files.h"
#include "PtyPeer.h"
#include "SimulatorProcess.h"
#include "ToolStart.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <vector>

#include <sys/types.h>

namespace {

constexpr int Timeout = 20000;
const QByteArray Header = "time,seconds,channel,received,X,Y,Z,Vert,Centr,Far";

// A log's rows without their header, each split into its fields; empty when
// the file is not a log.
QList<QList<QByteArray>> rowsOf(const QString &path)
{
    QList<QByteArray> lines = fileContents(path).split('\n');
    if (lines.isEmpty() || lines.takeFirst() != Header + '\r' || !lines.endsWith(QByteArray()))
        return {};
    lines.removeLast();
    QList<QList<QByteArray>> rows;
    for (QByteArray line : lines) {
        if (!line.endsWith('\r'))
            return {};
        line.chop(1);
        rows.append(line.split(','));
    }
    return rows;
}

// What a log says besides its times: channel, received and the six read-outs.
QList<QByteArray> withoutTimes(const QList<QList<QByteArray>> &rows)
{
    QList<QByteArray> kept;
    for (const QList<QByteArray> &row : rows)
        kept.append(row.mid(2).join(','));
    return kept;
}

double secondsOf(const QList<QByteArray> &row)
{
    return row.value(1).toDouble();
}

} // namespace

// The log of decoded values as the tool writes it, a process of its own on a
// pseudo-terminal with its settings in a folder of the test's (XDG_CONFIG_HOME):
// its rows for a stream cut anywhere and mixed with noise, an existing file
// refused before anything opens, every row written when a signal ends the tool,
// and a log played back by attitude-sim into a second tool giving that tool
// the same log.
class tst_ValueLogging : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        return environment;
    }

    // The tool on port with more options, until it has drawn its first frame.
    bool start(QProcess &tool, const QString &port, const QStringList &more)
    {
        return ToolStart::startTool(tool, ATTITUDE_EXECUTABLE, QStringList{"--port", port} + more, Timeout,
                                    environment());
    }

    static bool endBy(QProcess &tool, int signal)
    {
        return ::kill(pid_t(tool.processId()), signal) == 0 && tool.waitForFinished(Timeout) &&
               tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A row for every packet, split across reads or not, whatever stands
    // between them; nothing for noise or a channel the sensor has not. The
    // rows waiting go out within a second, and all of them when a signal ends
    // the tool as Ctrl+C and a shutdown do; the recording beside it holds every
    // byte.
    void rowsOfAStream_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void rowsOfAStream()
    {
        QFETCH(int, signal);
        PtyPeer pty;
        QVERIFY(pty.isValid());
        const QString log = m_dir.filePath(QStringLiteral("stream-%1.csv").arg(signal));
        const QString record = m_dir.filePath(QStringLiteral("stream-%1.bin").arg(signal));
        QProcess tool;
        QVERIFY(start(tool, pty.slavePath(), {"--log", log, "--record", record}));

        const QByteArray first = bytes({7, 255, 4, 137, 1, 2, 255, 2});
        const QByteArray second = bytes({30, 255, 9, 40, 255, 5});
        QVERIFY(pty.send(first));
        QTest::qWait(50);
        QVERIFY(pty.send(second));
        // Within a second of its packet, a row is in the file.
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(log).size(), 2, 3000);
        const QByteArray last = bytes({100, 255, 6, 50, 255, 3, 60});
        QVERIFY(pty.send(last));
        QTRY_COMPARE_WITH_TIMEOUT(fileContents(record), first + second + last, Timeout);

        QVERIFY(endBy(tool, signal));
        const QList<QList<QByteArray>> rows = rowsOf(log);
        QCOMPARE(withoutTimes(rows), (QList<QByteArray>{
                                         "4,137,,,,137,,",
                                         "2,30,,30,,137,,",
                                         "5,100,,30,,137,100,",
                                         "6,50,,30,,137,100,50",
                                         // A first 60 and the nine zeros the average of the
                                         // stored length 10 starts with: 2 (6 - 127 - 28), the
                                         // stored trim being -28.
                                         "3,60,,30,-298,137,100,50",
                                     }));
        for (const QList<QByteArray> &row : rows) {
            QCOMPARE(row.size(), 10);
            QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                         .match(QString::fromLatin1(row.at(0)))
                         .hasMatch(),
                     row.at(0).constData());
            QVERIFY2(QRegularExpression("^\\d+\\.\\d{6}$").match(QString::fromLatin1(row.at(1))).hasMatch(),
                     row.at(1).constData());
        }
        for (qsizetype i = 1; i < rows.size(); ++i)
            QVERIFY(secondsOf(rows.at(i - 1)) <= secondsOf(rows.at(i)));
    }

    // The command line never replaces a file: the tool says so and ends with
    // status 2 before it opens anything, its port and a recording among them.
    void anExistingFileIsRefused()
    {
        PtyPeer pty;
        QVERIFY(pty.isValid());
        const QString log = m_dir.filePath("there.csv");
        const QString record = m_dir.filePath("refused.bin");
        {
            QFile earlier(log);
            QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
        }
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(ATTITUDE_EXECUTABLE, {"--port", pty.slavePath(), "--record", record, "--log", log});
        QVERIFY(tool.waitForFinished(Timeout));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 2);
        QCOMPARE(QString::fromLocal8Bit(tool.readAllStandardError()),
                 "attitude: " + log + " exists already: --log never replaces a file, give it a new one\n");
        QCOMPARE(fileContents(log), QByteArray("earlier"));
        QVERIFY(!QFile::exists(record));
        QVERIFY(!pty.isRaw());
    }

    // The sensor unplugged and plugged in again (two simulators, one after the
    // other, under one --link name): one log holds the packets of both.
    void loggingGoesOnAcrossAReconnect()
    {
        const QString link = m_dir.filePath("sensor");
        const QString log = m_dir.filePath("reconnect.csv");
        SimulatorProcess first;
        QVERIFY(first.start(SIM_EXECUTABLE, {"--link", link, "--rate", "50", "--count", "40"}));
        QProcess tool;
        QVERIFY(start(tool, link, {"--log", log}));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(log).size(), 40, Timeout);
        first.process().terminate();
        QVERIFY(first.process().waitForFinished(Timeout));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(link).isSymLink(), Timeout);

        SimulatorProcess second;
        QVERIFY(second.start(SIM_EXECUTABLE, {"--link", link, "--rate", "50", "--count", "30"}));
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(log).size(), 70, Timeout);
        QVERIFY(endBy(tool, SIGTERM));
        const QList<QList<QByteArray>> rows = rowsOf(log);
        QCOMPARE(rows.size(), 70);
        // The second simulator starts its turn anew at channel 1.
        QCOMPARE(rows.at(40).value(2), QByteArray("1"));
    }

    // The port missing at start-up: its error box is open, the window not yet
    // shown, when the sensor is plugged in and the tool opens the port from
    // within the box. The packets read meanwhile are logged as every other.
    void packetsWhileAStartUpBoxIsOpenAreLogged()
    {
        const QString link = m_dir.filePath("late-sensor");
        const QString log = m_dir.filePath("late.csv");
        const QString record = m_dir.filePath("late.bin");
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(ATTITUDE_EXECUTABLE, {"--port", link, "--log", log, "--record", record});
        QByteArray said;
        const auto saidSoFar = [&] {
            said += tool.readAllStandardError();
            return said;
        };
        QVERIFY(QTest::qWaitFor([&] { return saidSoFar().contains("the tool waits for it"); }, Timeout));

        constexpr int Packets = 20;
        SimulatorProcess simulator;
        QVERIFY(simulator.start(SIM_EXECUTABLE,
                                {"--link", link, "--rate", "50", "--count", QString::number(Packets)}));
        QTRY_COMPARE_WITH_TIMEOUT(fileContents(record).size(), 3 * Packets, Timeout);
        // Still within the box: the window has drawn nothing yet.
        QVERIFY(saidSoFar().contains("is back"));
        QVERIFY(!saidSoFar().contains("frame "));
        QVERIFY(endBy(tool, SIGTERM));
        const QList<QList<QByteArray>> rows = rowsOf(log);
        QCOMPARE(rows.size(), Packets);
        QCOMPARE(rows.first().value(2), QByteArray("1"));
    }

    // A log played back with its timing into a second tool: that tool logs
    // the same packets, with the same read-outs, as far apart as they came.
    void aReplayedLogGivesTheSameLog()
    {
        const QString original = m_dir.filePath("original.csv");
        const QString replayed = m_dir.filePath("replayed.csv");
        constexpr int Packets = 360; // 6 s at 60 a second
        for (const auto &[options, log] :
             {std::pair{QStringList{"--rate", "60", "--count", QString::number(Packets)}, original},
              std::pair{QStringList{"--replay", original}, replayed}}) {
            SimulatorProcess simulator;
            QVERIFY(simulator.start(SIM_EXECUTABLE, options));
            QProcess tool;
            QVERIFY(start(tool, simulator.path(), {"--log", log}));
            QTRY_COMPARE_WITH_TIMEOUT(rowsOf(log).size(), Packets, Timeout);
            QVERIFY(endBy(tool, SIGTERM));
        }
        const QList<QList<QByteArray>> before = rowsOf(original);
        const QList<QList<QByteArray>> after = rowsOf(replayed);
        QCOMPARE(withoutTimes(after), withoutTimes(before));
        // Sent at their logged times: over the last 2 s, well after either
        // tool's start-up has held back its first reads (the simulator plays
        // as soon as the port opens), each row comes as long after its logged
        // time as the others, but for what a busy machine delays a few.
        constexpr int Last = 120;
        std::vector<double> late;
        for (qsizetype i = Packets - Last; i < Packets; ++i)
            late.push_back(secondsOf(after.at(i)) - secondsOf(before.at(i)));
        std::sort(late.begin(), late.end());
        const double span = secondsOf(before.last()) - secondsOf(before.at(Packets - Last));
        QVERIFY2(span > 1.5, qPrintable(QString::number(span)));
        const double median = late.at(late.size() / 2);
        QVERIFY2(
            median - late.front() < 0.05,
            qPrintable(QStringLiteral("rows later than their logged times by %1 s to %2 s, the median %3 s")
                           .arg(late.front())
                           .arg(late.back())
                           .arg(median)));
    }
};

QTEST_GUILESS_MAIN(tst_ValueLogging)
#include "tst_valuelogging.moc"
