// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndToEnd.h"
#include "Files.h"

#include "CaptureFile.h"
#include "SensorLink.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// --record end to end: what the tool records is what the simulator sent, byte
// for byte, however the line cut it up; played back by attitude-sim --replay it
// leaves a second link as the first.
class tst_Record : public EndToEndTest
{
    Q_OBJECT

private slots:
    void captureReplays_data()
    {
        // Each row holds only the arguments added to the common seed and count, so an empty list
        // runs the same body over an undisturbed line.
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("clean line") << QStringList{};
        QTest::newRow("split") << QStringList{"--split"};
        QTest::newRow("noise and split") << QStringList{"--noise", "0.3", "--split"};
    }
    void captureReplays()
    {
        QFETCH(QStringList, faults);
        const QString capturePath = m_dir->filePath("capture.bin");
        QString error;
        bool exists = false;
        auto capture = CaptureFile::create(capturePath, error, exists);
        QVERIFY2(capture, qPrintable(error));

        QTemporaryDir recordedDir;
        Simulator sim(recordedDir);
        QVERIFY(sim.start(QStringList{"--seed", "31", "--count", "540"} + faults));
        // The link takes ownership of the capture here, leaving the local pointer empty; from now
        // on the test looks at the file through its path alone.
        SensorLink recorded(sim.path(), std::move(capture));
        averageOver100(recorded);
        // The watch is attached before the port opens, so that it is there for the first packet.
        const LinkWatch recordedWatch(recorded);
        QVERIFY(!recorded.open().failed());
        QTRY_VERIFY_WITH_TIMEOUT(sim.sendingEnded(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(recorded.decoder().packets(), quint64(540), Timeout);
        // A full packet count does not prove that the last bytes are in the file, so the size is
        // awaited first and the contents are compared once, after it matches.
        QTRY_COMPARE_WITH_TIMEOUT(fileContents(capturePath).size(), sim.recorded().size(), Timeout);
        QCOMPARE(fileContents(capturePath), sim.recorded());
        QCOMPARE(sim.recorded().size(), sim.summary().value("bytes").toInteger());
        QVERIFY(recorded.recording());

        QTemporaryDir replayDir;
        Simulator replay(replayDir);
        QVERIFY(replay.start({"--replay", capturePath}));
        SensorLink replayed(replay.path());
        averageOver100(replayed);
        const LinkWatch replayedWatch(replayed);
        QVERIFY(!replayed.open().failed());
        QTRY_VERIFY_WITH_TIMEOUT(replay.sendingEnded(), Timeout);
        // Sending must have ended because the capture ran out, not at a count as in the first run.
        QCOMPARE(replay.summary().value("sending").toString(), "replay-end");
        QTRY_COMPARE_WITH_TIMEOUT(replayed.decoder().packets(), quint64(540), Timeout);
        QVERIFY(replayedWatch.shown() == recordedWatch.shown());
        // The live run is checked against a decoder fed the same bytes directly; without this, two
        // links wrong in the same way would still agree.
        QVERIFY(recordedWatch.shown() == Expected(sim.recorded(), recorded.settings()).shown);
        QVERIFY(sameHistories(replayed.decoder(), recorded.decoder()));
        QVERIFY(recordedWatch.losses().isEmpty());
        QVERIFY(replayedWatch.losses().isEmpty());
    }

    // An existing file is refused at once, before anything opens, and kept.
    void anExistingFileIsRefused()
    {
        const QString path = m_dir->filePath("capture.bin");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("earlier"), 7);
        // Closing flushes the seven bytes to disk before the tool, a separate process, meets the
        // file.
        file.close();
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        // Qt aborts when it cannot load its platform plugin, so a normal exit with code 2 shows
        // that the refusal came before the graphical application was set up.
        environment.insert("QT_QPA_PLATFORM", "none-such");
        tool.setProcessEnvironment(environment);
        tool.start(ATTITUDE_EXECUTABLE, {"--record", path, "--port", m_dir->filePath("no-port")});
        QVERIFY(tool.waitForFinished(Timeout));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 2);
        // The whole of standard error is compared, so a complaint about the port, which does not
        // exist either, would fail the test.
        QCOMPARE(QString::fromLocal8Bit(tool.readAllStandardError()),
                 "attitude: " + path +
                     " exists already: --record never replaces a file, give it a new one\n");
        QCOMPARE(fileContents(path), QByteArray("earlier"));
    }
};

QTEST_MAIN(tst_Record)
#include "tst_record.moc"
