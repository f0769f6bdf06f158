// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndToEnd.h"

#include "ChannelPacketParser.h"
#include "PtyPeer.h"
#include "SensorDecoder.h"
#include "SensorLink.h"
#include "frmMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <signal.h>

class tst_Simulator : public EndToEndTest
{
    Q_OBJECT

private slots:
    // Every complete packet the simulator sent is applied, in order, none lost and
    // none made up, however noisy the line and however the bytes are cut: the
    // link ends exactly where a decoder fed the simulator's bytes in one piece
    // ends, its channel 1 and 3 histories hold exactly the values the simulator's
    // summary counts, and the other read-outs show its last values.
    void streamMovesTheView_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("clean line") << QStringList{};
        QTest::newRow("noise") << QStringList{"--noise", "0.3"};
        QTest::newRow("split") << QStringList{"--split"};
        QTest::newRow("noise, split and bad channels")
            << QStringList{"--noise", "0.3", "--split", "--bad-channels"};
    }
    void streamMovesTheView()
    {
        QFETCH(QStringList, faults);
        // 90 packets a channel: the longest average, 100, holds all of them.
        constexpr int Count = 540;
        Simulator sim(*m_dir);
        QVERIFY(sim.start(QStringList{"--seed", "2024", "--count", QString::number(Count)} + faults));
        SensorLink link(sim.path());
        averageOver100(link);
        const LinkWatch watch(link);
        QVERIFY(!link.open().failed());

        QTRY_VERIFY_WITH_TIMEOUT(sim.sendingEnded(), Timeout);
        const QJsonObject summary = sim.summary();
        QCOMPARE(summary.value("sending").toString(), "count");
        QCOMPARE(summary.value("packets").toInteger(), Count);
        const QByteArray sent = sim.recorded();
        QCOMPARE(sent.size(), summary.value("bytes").toInteger());

        const Expected expected(sent, link.settings());
        QTRY_VERIFY_WITH_TIMEOUT(sameHistories(link.decoder(), expected.decoder), Timeout);
        QCOMPARE(watch.captions(), expected.shown.captions);
        QVERIFY(watch.shown().view == expected.shown.view);
        QVERIFY(watch.shown().view.ViewAngle != ViewState().ViewAngle);

        const QJsonObject channels = summary.value("channels").toObject();
        const auto channel = [&](int c) { return channels.value(QString::number(c)).toObject(); };
        const std::pair<int, const MovingAverage *> averaged[] = {{1, &link.decoder().historyX()},
                                                                  {3, &link.decoder().historyZ()}};
        for (const auto &[c, history] : averaged) {
            const std::vector<int> values = valuesOf(sent, c);
            QCOMPARE(qint64(values.size()), channel(c).value("packets").toInteger());
            QVERIFY(values.size() > 50 && values.size() < 100);
            const int first = 100 - int(values.size()) + 1;
            for (int i = 1; i < first; ++i)
                QCOMPARE(history->entry(i), 0);
            for (std::size_t k = 0; k < values.size(); ++k)
                QCOMPARE(history->entry(first + int(k)), values[k]);
        }
        for (const SensorChannels::Channel &raw : SensorChannels::All)
            if (!raw.averaged)
                QCOMPARE(watch.captions()[std::size_t(raw.number)],
                         SensorChannels::caption(raw, channel(raw.number).value("last").toInt()));
        QCOMPARE(channels.contains("200"), faults.contains("--bad-channels"));
        QVERIFY(watch.losses().isEmpty());
    }

    // A replayed recording leaves the link as the device's own bytes would.
    void replay()
    {
        const QString file = QFINDTESTDATA("data/device.bin");
        QVERIFY(!file.isEmpty());
        QFile device(file);
        QVERIFY(device.open(QIODevice::ReadOnly));
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--replay", file, "--split"}));
        SensorLink link(sim.path());
        const LinkWatch watch(link);
        QVERIFY(!link.open().failed());

        QTRY_VERIFY_WITH_TIMEOUT(sim.sendingEnded(), Timeout);
        QCOMPARE(sim.summary().value("sending").toString(), "replay-end");
        QCOMPARE(sim.recorded(), device.readAll());
        const Expected expected(sim.recorded(), link.settings());
        QTRY_COMPARE_WITH_TIMEOUT(watch.captions(), expected.shown.captions, Timeout);
        QVERIFY(watch.shown().view == expected.shown.view);
        QVERIFY(sameHistories(link.decoder(), expected.decoder));
        QCOMPARE(watch.captions()[4], "Vert: 137");
    }

    // Each move of a command slider reaches the simulator as one line.
    void sliderCommands_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("X to 0") << "ScrollBarX" << QList<int>{0} << QStringList{"channel 1 value 0"};
        QTest::newRow("Z to 254") << "ScrollBarZ" << QList<int>{254} << QStringList{"channel 3 value 254"};
        QTest::newRow("up-down to 200")
            << "ScrollBarUpDown" << QList<int>{200} << QStringList{"channel 4 value 200"};
        QTest::newRow("far to 255 goes as 254")
            << "ScrollBarFar" << QList<int>{255} << QStringList{"channel 6 value 254"};
        QTest::newRow("a drag, step by step")
            << "ScrollBarLefRig" << QList<int>{128, 129, 130}
            << QStringList{"channel 5 value 128", "channel 5 value 129", "channel 5 value 130"};
    }
    void sliderCommands()
    {
        QFETCH(QString, slider);
        QFETCH(QList<int>, positions);
        QFETCH(QStringList, lines);
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--count", "30"}));
        TfrmGL window(sim.path());
        auto *bar = window.findChild<QScrollBar *>(slider);
        QVERIFY(bar);
        for (const int position : positions)
            bar->setValue(position);
        QTRY_COMPARE_WITH_TIMEOUT(sim.commands(), lines, Timeout);
        QVERIFY(m_errors.isEmpty());
    }

    // The simulator hangs up in the middle of the stream: the tool says so once,
    // drops the port and goes on; the simulator ends cleanly.
    void hangUp()
    {
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--hangup-after", "0.5"}));
        TfrmGL window(sim.path());
        QTRY_COMPARE_WITH_TIMEOUT(m_errors.texts(), QStringList{"Ошибка чтения из порта."}, Timeout);
        QVERIFY(sim.finished());
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process().exitCode(), 0);
        QCOMPARE(sim.summary().value("exit").toString(), "hangup-after");
        QVERIFY(sim.summary().value("packets").toInteger() > 0);

        QVERIFY(!window.link().isOpen());
        // The window goes on without the port: a command goes nowhere, a key still works.
        window.control<QScrollBar>("ScrollBarUpDown")->setValue(10);
        window.KeyBoard(0x25, Qt::NoModifier);
        QCOMPARE(window.control<QLabel>("LabelKey")->text(), "37");
        QCOMPARE(m_errors.size(), 1);
    }

    // --link names the line while it is up: the tool opens the link, and when
    // the line goes the name goes with it, as a device's when it is pulled out.
    // A link left by an earlier run is replaced; anything else at that place is not.
    void link_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("nothing there") << "nothing";
        QTest::newRow("a link an earlier run left") << "stale link";
    }
    void link()
    {
        QFETCH(QString, before);
        const QString link = m_dir->filePath("sensor");
        if (before == QLatin1String("stale link"))
            QVERIFY(QFile::link(m_dir->filePath("gone"), link));
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--link", link, "--hangup-after", "1"}));
        QVERIFY(sim.said(" leads to " + sim.path()));
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.path());
        SensorLink sensor(link);
        const LinkWatch watch(sensor);
        QVERIFY(!sensor.open().failed());
        QTRY_VERIFY_WITH_TIMEOUT(watch.captions()[6] != "- 00", Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(watch.losses(), QStringList{"Ошибка чтения из порта"}, Timeout);
        QVERIFY(sim.finished());
        QCOMPARE(sim.process().exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QDir(m_dir->path()).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty());
    }
    void linkNeverReplacesAFile()
    {
        const QString path = m_dir->filePath("notes.txt");
        QFile notes(path);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        QVERIFY(notes.write("kept") == 4);
        notes.close();
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--link", path}, false));
        QVERIFY(sim.said(path + " exists and is no symbolic link"));
        QVERIFY(sim.finished());
        QCOMPARE(sim.process().exitCode(), 1);
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("kept"));
    }

    // Closing the tool closes the port, and the simulator ends by itself.
    void closingTheToolEndsTheSimulator()
    {
        Simulator sim(*m_dir);
        QVERIFY(sim.start({}));
        auto link = std::make_unique<SensorLink>(sim.path());
        QVERIFY(!link->open().failed());
        QTRY_VERIFY_WITH_TIMEOUT(link->decoder().packets() > 0, Timeout);
        link.reset();
        QVERIFY(sim.finished());
        QCOMPARE(sim.process().exitCode(), 0);
        QCOMPARE(sim.summary().value("exit").toString(), "peer-closed");
    }

    // --port plays on a port that exists: here a pseudo-terminal whose far end the
    // test holds, standing for the tool.
    void existingPort()
    {
        PtyPeer peer;
        QVERIFY(peer.isValid());
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--port", peer.slavePath(), "--count", "12"}, false));
        QVERIFY(sim.said("playing"));
        peer.startReading();
        QTRY_VERIFY_WITH_TIMEOUT(sim.sendingEnded(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), 36, Timeout);
        QCOMPARE(int(valuesOf(peer.received(), 4).size()), 2);

        QVERIFY(peer.send(QByteArray("\xff\x02\x41", 3)));
        QTRY_COMPARE_WITH_TIMEOUT(sim.commands(), QStringList{"channel 2 value 65"}, Timeout);
        peer.hangUp();
        QVERIFY(sim.finished());
        QCOMPARE(sim.process().exitCode(), 0);
        QCOMPARE(sim.summary().value("exit").toString(), "peer-closed");
    }

    // Ctrl+C (or a polite kill) ends it cleanly, waiting or playing.
    void signalEndsCleanly_data()
    {
        QTest::addColumn<bool>("toolOpened");
        QTest::addColumn<int>("signal");
        QTest::newRow("waiting, Ctrl+C") << false << SIGINT;
        QTest::newRow("playing, Ctrl+C") << true << SIGINT;
        QTest::newRow("playing, terminated") << true << SIGTERM;
    }
    void signalEndsCleanly()
    {
        QFETCH(bool, toolOpened);
        QFETCH(int, signal);
        Simulator sim(*m_dir);
        QVERIFY(sim.start({}));
        std::unique_ptr<SensorLink> link;
        if (toolOpened) {
            link = std::make_unique<SensorLink>(sim.path());
            QVERIFY(!link->open().failed());
            QTRY_VERIFY_WITH_TIMEOUT(link->decoder().packets() > 0, Timeout);
        }
        QCOMPARE(::kill(pid_t(sim.process().processId()), signal), 0);
        QVERIFY(sim.finished());
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process().exitCode(), 0);
        QCOMPARE(sim.summary().value("exit").toString(), "signal");
        QCOMPARE(sim.summary().value("packets").toInteger() > 0, toolOpened);
    }

    // Bad options and unusable files end it at once with the status scripts expect.
    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("rate 0") << QStringList{"--rate", "0"} << 2 << "--rate needs";
        QTest::newRow("unknown option")
            << QStringList{"--fast"} << 2 << "attitude-sim: Unknown option 'fast'.\n";
        QTest::newRow("missing replay")
            << QStringList{"--replay", "no such file"} << 1 << "cannot read no such file";
        QTest::newRow("port that is no terminal")
            << QStringList{"--port", "/dev/null"} << 1 << "is not a serial port or terminal";
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        QProcess sim;
        sim.start(SIM_EXECUTABLE, arguments);
        QVERIFY(sim.waitForFinished(Timeout));
        QCOMPARE(sim.exitCode(), status);
        QVERIFY(sim.readAllStandardOutput().isEmpty());
        const QString error = QString::fromLocal8Bit(sim.readAllStandardError());
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(error.endsWith("\nUsage: " SIM_EXECUTABLE " [options]\n"), status == 2);
    }
};

QTEST_MAIN(tst_Simulator)
#include "tst_simulator.moc"
