// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConsoleShield.h"
#include "EndToEnd.h"
#include "Files.h"
#include "PtyPeer.h"
#include "ToolStart.h"

#include "ErrorCapture.h"
#include "PortMemory.h"
#include "frmMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The remembered port met end to end: the tool as its own process started on
// simulated sensors, with settings in a folder of the test's own
// (XDG_CONFIG_HOME), never the user's. Every start of the tool names its port,
// or is checked to open the remembered one before it opens anything: the
// default, COM1, is the machine's console here.
class tst_RememberedPort : public EndToEndTest
{
    Q_OBJECT

    QTemporaryDir m_config;

    QString settingsFile() const { return m_config.filePath("attitude/attitude.conf"); }
    void writeSettings(const QByteArray &text)
    {
        QVERIFY(QDir().mkpath(m_config.filePath("attitude")));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(text) == text.size());
    }
    QByteArray settings() const { return fileContents(settingsFile()); }

    // The tool started with --port, until it has drawn its first frame: by then
    // it has opened the port and kept it, or not.
    static bool startTool(QProcess &tool, const QString &port)
    {
        return ToolStart::startTool(tool, ATTITUDE_EXECUTABLE, {"--port", port}, Timeout);
    }
    static void stopTool(QProcess &tool)
    {
        tool.terminate();
        QVERIFY(tool.waitForFinished(Timeout));
    }
    // The tool started without --port where every /dev/ttyS* is console, a
    // pseudo-terminal of the test's, until it has said until (its first frame by
    // default: by then it has opened its port, or not) or ended. What it said, so far.
    QByteArray startWithoutPort(QProcess &tool, const PtyPeer &console, const QStringList &arguments = {},
                                const QByteArray &until = "frame ")
    {
        return startWithoutPort(tool, console.slavePath(), arguments, until);
    }
    QByteArray startWithoutPort(QProcess &tool, const QString &console, const QStringList &arguments = {},
                                const QByteArray &until = "frame ")
    {
        tool.setProcessEnvironment(ToolStart::withFrameLog());
        ConsoleShield::start(tool, console, ATTITUDE_EXECUTABLE, arguments);
        return ToolStart::saidUntil(
            tool, [&](const QByteArray &said) { return said.contains(until); }, Timeout);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(PortMemory().fileName().startsWith(m_config.path() + '/'));
    }
    // Each test starts with no settings file.
    void cleanup() { QFile::remove(settingsFile()); }

    // A pseudo-terminal opened with --port is not remembered: its name goes to
    // another program's terminal once it closes.
    void aPseudoTerminalIsNeverRemembered()
    {
        Simulator sim(*m_dir);
        QVERIFY(sim.start({}));
        QProcess tool;
        QVERIFY(startTool(tool, sim.path()));
        QVERIFY(sim.said("playing"));
        stopTool(tool);
        QVERIFY(!settings().contains("port="));
    }

    // --port wins over the remembered port, which stays remembered.
    void portWinsOverTheRemembered()
    {
        QTemporaryDir otherDir;
        Simulator remembered(otherDir);
        const QString link = otherDir.filePath("sensor");
        QVERIFY(remembered.start({"--link", link}));
        const QByteArray text = "[General]\nport=" + QFile::encodeName(link) + "\n";
        writeSettings(text);
        QCOMPARE(PortMemory().remembered(), link);

        Simulator given(*m_dir);
        QVERIFY(given.start({}));
        QProcess tool;
        QVERIFY(startTool(tool, given.path()));
        QVERIFY(given.said("playing"));
        stopTool(tool);
        QVERIFY(given.finished());
        QCOMPARE(remembered.process().state(), QProcess::Running);
        // Still waiting for a tool: nobody opened it.
        QVERIFY(!remembered.process().readAllStandardError().contains("playing"));
        QCOMPARE(settings(), text);
    }

    // A name kept by an earlier run is read back and opened, and nothing else:
    // the tool started without --port where COM1's device is a simulated sensor's
    // pseudo-terminal, remembered under a link of the user's.
    void theRememberedNameIsReadBackAndOpened()
    {
        if (!ConsoleShield::available())
            QSKIP("no mount namespace to be had: the tool is not started without --port here");
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--count", "60"}));
        const QString link = m_dir->filePath("sensor");
        QVERIFY(QFile::link("/dev/ttyS0", link));
        writeSettings("[General]\nport=" + QFile::encodeName(link) + "\n");

        QProcess tool;
        const QByteArray said = startWithoutPort(tool, sim.path());
        QVERIFY2(said.contains("frame "), said.constData());
        QVERIFY2(said.contains("attitude: opening the remembered port " + QFile::encodeName(link)),
                 said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(sim.sendingEnded(), Timeout);
        stopTool(tool);
        QVERIFY(sim.finished());
        QCOMPARE(sim.summary().value("exit").toString(), "peer-closed");
    }

    // A remembered name that leads to a pseudo-terminal, as named or through a
    // link, is never opened: the terminal it names may be someone's by now. The
    // tool says so, asks for --port and goes on as if none were remembered.
    void aRememberedPseudoTerminalIsNeverOpened_data()
    {
        QTest::addColumn<bool>("throughALink");
        QTest::newRow("as named") << false;
        QTest::newRow("through a link") << true;
    }
    void aRememberedPseudoTerminalIsNeverOpened()
    {
        QFETCH(bool, throughALink);
        if (!ConsoleShield::available())
            QSKIP("no mount namespace to be had: the tool is not started without --port here");
        PtyPeer someonesTerminal;
        PtyPeer console;
        QVERIFY(someonesTerminal.isValid() && console.isValid());
        QString remembered = someonesTerminal.slavePath();
        if (throughALink) {
            remembered = m_dir->filePath("sensor");
            QVERIFY(QFile::link(someonesTerminal.slavePath(), remembered));
        }
        const QByteArray text = "[General]\nport=" + QFile::encodeName(remembered) + "\n";
        writeSettings(text);

        QProcess tool;
        const QByteArray said = startWithoutPort(tool, console);
        QVERIFY2(said.contains("frame "), said.constData());
        QVERIFY(!someonesTerminal.isRaw());
        QVERIFY(console.isRaw()); // COM1, as with nothing remembered
        QVERIFY2(said.contains("attitude: the remembered port " + QFile::encodeName(remembered) +
                               " is a pseudo-terminal"),
                 said.constData());
        QVERIFY2(said.contains("Give the port with --port"), said.constData());
        stopTool(tool);
        QCOMPARE(settings(), text);
    }

    // A remembered name of a megabyte (a hand edit gone wrong) is echoed as its
    // first characters and a count of the rest, wherever it is said.
    void aLongRememberedNameIsCut()
    {
        if (!ConsoleShield::available())
            QSKIP("no mount namespace to be had: the tool is not started without --port here");
        PtyPeer console;
        QVERIFY(console.isValid());
        const QByteArray name(1 << 20, 'x');
        writeSettings("[General]\nport=" + name + "\n");

        // The port does not open: the error box holds the start-up until the
        // tool is stopped, after the advice on standard error.
        QProcess tool;
        QByteArray said = startWithoutPort(tool, console, {}, "Pick the sensor's port");
        stopTool(tool);
        said += tool.readAllStandardError();
        QVERIFY2(said.contains("Pick the sensor's port"), said.left(4096).constData());
        const QByteArray shown =
            QByteArray(256, 'x') + "... (" + QByteArray::number((1 << 20) - 256) + " more characters)";
        QVERIFY2(said.contains("attitude: opening the remembered port " + shown),
                 said.left(4096).constData());
        QVERIFY2(said.contains("attitude: cannot open the port " + shown + " (/dev/"),
                 said.left(4096).constData());
        QVERIFY2(said.size() < 16 * 1024, QByteArray::number(said.size()).constData());
        QVERIFY(!console.isRaw()); // nothing else was opened
    }

    // A settings file that cannot be read is said, the start goes on as if
    // nothing were remembered, and the file is never written over.
    void anUnreadableFileIsSaidAndLeftAsItIs()
    {
        if (!ConsoleShield::available())
            QSKIP("no mount namespace to be had: the tool is not started without --port here");
        PtyPeer console;
        QVERIFY(console.isValid());
        const QByteArray text = "\"[General]\nport=/dev/ttyUSB9\n";
        writeSettings(text);
        const QByteArray fault = "attitude: the settings file " + QFile::encodeName(settingsFile()) +
                                 " cannot be read: it is not in the settings format";

        QProcess tool;
        QByteArray said = startWithoutPort(tool, console);
        QVERIFY2(said.contains("frame "), said.constData());
        QVERIFY2(said.contains(fault), said.constData());
        QVERIFY(console.isRaw()); // COM1, as with nothing remembered
        stopTool(tool);
        QCOMPARE(settings(), text);
        // A port given with --port that cannot be kept there is said by
        // SettingsFile (tst_settingsfile); a pseudo-terminal is never kept.
    }
};

QTEST_MAIN(tst_RememberedPort)
#include "tst_rememberedport.moc"
