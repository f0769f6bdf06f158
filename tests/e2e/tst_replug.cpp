// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndToEnd.h"
#include "Files.h"

#include "CaptureFile.h"
#include "ProcessCost.h"
#include "SensorLink.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

// The sensor unplugged and plugged in again, end to end: simulators that come
// and go under one --link name, as an adapter under its stable name, and the
// tool's link waiting for it in between.
class tst_Replug : public EndToEndTest
{
    Q_OBJECT

    QString link() const { return m_dir->filePath("sensor"); }

    // What the second simulator sent is what shows last: the raw channels' last
    // values, and channel 1's and 3's values at the end of their histories (the
    // averages are 100 long).
    static void verifyShowsTheLast(const SensorLink &link, const LinkWatch &watch, Simulator &sim)
    {
        const QJsonObject channels = sim.summary().value("channels").toObject();
        for (const SensorChannels::Channel &channel : SensorChannels::All) {
            if (channel.averaged)
                continue;
            QCOMPARE(watch.captions()[std::size_t(channel.number)],
                     SensorChannels::caption(
                         channel,
                         channels.value(QString::number(channel.number)).toObject().value("last").toInt()));
        }
        const std::pair<int, const MovingAverage *> averaged[] = {{1, &link.decoder().historyX()},
                                                                  {3, &link.decoder().historyZ()}};
        for (const auto &[c, history] : averaged) {
            const std::vector<int> values = valuesOf(sim.recorded(), c);
            QVERIFY(!values.empty() && values.size() < 100);
            for (std::size_t k = 0; k < values.size(); ++k)
                QCOMPARE(history->entry(100 - int(values.size()) + 1 + int(k)), values[k]);
        }
    }

private slots:
    // Unplugged mid-stream and plugged in again: lost once, the port opened
    // again by itself, and every packet after that applied, none finished with
    // bytes of the line before; the recording goes on in the same file.
    void unplugAndPlugInAgain_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("clean line") << QStringList{};
        QTest::newRow("noise and packets cut by the line") << QStringList{"--noise", "0.2", "--split"};
    }
    void unplugAndPlugInAgain()
    {
        QFETCH(QStringList, faults);
        QString error;
        bool exists = false;
        const QString capturePath = m_dir->filePath("capture.bin");
        auto capture = CaptureFile::create(capturePath, error, exists);
        QVERIFY2(capture, qPrintable(error));

        QTemporaryDir firstDir;
        Simulator first(firstDir);
        QVERIFY(first.start(QStringList{"--link", link(), "--seed", "7", "--hangup-after", "1"} + faults));
        SensorLink sensor(link(), std::move(capture));
        averageOver100(sensor);
        const LinkWatch watch(sensor);
        QSignalSpy back(&sensor, &SensorLink::linkBack);
        QVERIFY(!sensor.open().failed());
        QTRY_COMPARE_WITH_TIMEOUT(watch.losses(), QStringList{"Ошибка чтения из порта"}, Timeout);
        QVERIFY(first.finished());
        QVERIFY(sensor.waitingForPort());
        QVERIFY(!QFileInfo(link()).isSymLink());
        const quint64 before = sensor.decoder().packets();
        QVERIFY(before > 0);

        QTemporaryDir secondDir;
        Simulator second(secondDir);
        QVERIFY(second.start(QStringList{"--link", link(), "--seed", "8", "--count", "270"} + faults));
        QTRY_VERIFY_WITH_TIMEOUT(sensor.isOpen(), Timeout);
        QCOMPARE(back.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(second.sendingEnded(), Timeout);
        QCOMPARE(second.summary().value("packets").toInteger(), 270);
        QTRY_COMPARE_WITH_TIMEOUT(sensor.decoder().packets(), before + 270, Timeout);
        verifyShowsTheLast(sensor, watch, second);

        // The capture: what the first line delivered before it went, then all of the second.
        const QByteArray captured = fileContents(capturePath);
        QVERIFY(captured.endsWith(second.recorded()));
        const QByteArray ofFirst = captured.chopped(second.recorded().size());
        QVERIFY(!ofFirst.isEmpty());
        QVERIFY(first.recorded().startsWith(ofFirst));
        QCOMPARE(watch.losses().size(), 1);
    }

    // Started before the sensor is there: the link says so once, waits, and
    // opens the port when it comes.
    void startBeforeThePortExists()
    {
        SensorLink sensor(link());
        averageOver100(sensor);
        const LinkWatch watch(sensor);
        QSignalSpy back(&sensor, &SensorLink::linkBack);
        QCOMPARE(sensor.open().message(), "Попытка открыть несуществующий COM-порт");
        QVERIFY(sensor.waitingForPort());

        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--link", link(), "--seed", "9", "--count", "180"}));
        QTRY_VERIFY_WITH_TIMEOUT(sensor.isOpen(), Timeout);
        QCOMPARE(back.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(sim.sendingEnded(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(sensor.decoder().packets(), quint64(180), Timeout);
        const Expected expected(sim.recorded(), sensor.settings());
        QCOMPARE(watch.captions(), expected.shown.captions);
        QVERIFY(sameHistories(sensor.decoder(), expected.decoder));
        QVERIFY(watch.losses().isEmpty());
    }

    // Waiting costs nothing: the tool, its own process, waiting for a port that
    // is not there, is not woken once in seconds, in any of its threads. Then the
    // port comes, and it opens it: it was waiting.
    void waitingCostsNoWakeUps()
    {
        QTemporaryDir config;
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", config.path());
        tool.setProcessEnvironment(environment);
        tool.start(ATTITUDE_EXECUTABLE, {"--port", link()});
        QByteArray said;
        const auto hasSaid = [&](const QByteArray &text) {
            return QTest::qWaitFor(
                [&] {
                    said += tool.readAllStandardError();
                    return said.contains(text);
                },
                Timeout);
        };
        QVERIFY(hasSaid("the tool waits for it"));
        // Whatever start-up leaves to do (the error box, the window) is over by then.
        QThread::sleep(2);
        const qint64 pid = tool.processId();
        const qint64 switches = ProcessCost::contextSwitches(pid);
        const qint64 cpu = ProcessCost::cpuTime(pid);
        QThread::sleep(3);
        QCOMPARE(ProcessCost::contextSwitches(pid) - switches, 0);
        QCOMPARE(ProcessCost::cpuTime(pid) - cpu, 0);

        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--link", link()}));
        QVERIFY(hasSaid("/sensor is back."));
        QVERIFY(sim.said("playing"));
        tool.terminate();
        QVERIFY(tool.waitForFinished(Timeout));
    }
};

QTEST_MAIN(tst_Replug)
#include "tst_replug.moc"
