// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "Files.h"
#include "PtyPeer.h"
#include "ToolStart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/types.h>

namespace {

constexpr int Timeout = 20000;

// The tool's lock on the port, in whichever of the usual folders the system
// gives it; empty while there is none.
QString lockFile(const QString &port)
{
    const QString name =
        QStringLiteral("LCK..") + QString(port).remove(QStringLiteral("/dev/")).replace('/', '_');
    for (const char *folder : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"}) {
        const QString path = QDir(QString::fromLatin1(folder)).filePath(name);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

} // namespace

// The signals that ask a program to end (a shutdown, Ctrl+C in its terminal,
// that terminal closed) end the tool as Escape does: the window closes, the
// port closes as at any close, so its lock goes and its line is set back, and
// the recording holds every byte read. A second signal ends it at once.
class tst_StopSignals : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The tool on pty, until it has drawn its first frame.
    static bool start(QProcess &tool, const PtyPeer &pty, const QStringList &more = {})
    {
        return ToolStart::startTool(tool, ATTITUDE_EXECUTABLE, QStringList{"--port", pty.slavePath()} + more,
                                    Timeout);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void endAsEscapeDoes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void endAsEscapeDoes()
    {
        QFETCH(int, signal);
        PtyPeer pty;
        QVERIFY(pty.isValid());
        const QString record = m_dir.filePath(QStringLiteral("capture-%1.bin").arg(signal));
        QProcess tool;
        QVERIFY(start(tool, pty, {"--record", record}));
        QVERIFY(pty.isRaw());
        const QString lock = lockFile(pty.slavePath());
        QVERIFY2(!lock.isEmpty(), "the tool holds no lock on its port");

        const QByteArray sent = bytes({255, 1, 10, 255, 2, 20, 255, 3, 30, 255, 4});
        QVERIFY(pty.send(sent));
        QTRY_COMPARE_WITH_TIMEOUT(fileContents(record), sent, Timeout);

        QCOMPARE(::kill(pid_t(tool.processId()), signal), 0);
        QVERIFY(tool.waitForFinished(Timeout));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY2(!QFile::exists(lock), qPrintable(lock));
        QVERIFY(!pty.isRaw());
        QCOMPARE(fileContents(record), sent);
    }

    // Another signal while the tool is closing, here one waiting beside the
    // first while the tool is stopped, ends it at once, by that signal.
    void aSecondSignalEndsItAtOnce()
    {
        PtyPeer pty;
        QVERIFY(pty.isValid());
        QProcess tool;
        QVERIFY(start(tool, pty));
        const pid_t pid = pid_t(tool.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        QCOMPARE(::kill(pid, SIGINT), 0);
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY(tool.waitForFinished(Timeout));
        QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
        // Its lock stays behind, as any killed program's: the test's to remove.
        const QString lock = lockFile(pty.slavePath());
        if (!lock.isEmpty() && QFile(lock).open(QIODevice::ReadOnly) &&
            fileContents(lock).split('\n').value(0).toLongLong() == pid)
            QVERIFY(QFile::remove(lock));
    }
};

QTEST_GUILESS_MAIN(tst_StopSignals)
#include "tst_stopsignals.moc"
