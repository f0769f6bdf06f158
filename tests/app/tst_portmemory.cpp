// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"
#include "PortMemory.h"
#include "PtyPeer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Port = PortListing::Port;

// The port remembered from one start to the next: what is worth remembering,
// where it is kept, and --forget-port. The settings live in a folder of the
// test's own (XDG_CONFIG_HOME), never the user's.
class tst_PortMemory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_root; // a small /dev: devices, a by-id folder, links
    std::unique_ptr<PtyPeer> m_pty;
    QList<Port> m_listed;

    QString at(const QString &relative) const { return m_root.filePath(relative); }
    QString settingsFile() const { return m_config.filePath("attitude/attitude.conf"); }
    // Where a row's name leads: a path under the small /dev, or the pseudo-terminal.
    QString resolve(const QString &name) const
    {
        if (name == QLatin1String("pty"))
            return m_pty->slavePath();
        if (name.contains(QLatin1String("://")))
            return name;
        return name.isEmpty() ? QString() : at(name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QVERIFY(m_root.isValid());
        // Before anything reads settings: QSettings takes the folder once.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY(PortMemory().fileName().startsWith(m_config.path() + '/'));

        m_pty = std::make_unique<PtyPeer>();
        QVERIFY(m_pty->isValid());
        QVERIFY(QDir(m_root.path()).mkpath("dev/serial/by-id"));
        for (const char *device : {"dev/ttyUSB0", "dev/ttyS0", "dev/ttyUSB7"}) {
            QFile file(at(device));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link("../../ttyUSB0", at("dev/serial/by-id/usb-FTDI_FT232R-if00-port0")));
        QVERIFY(QFile::link(at("dev/ttyUSB0"), at("sensor")));
        QVERIFY(QFile::link(m_pty->slavePath(), at("pty-link")));
        // The system's listing as a test plays it: the pseudo-terminal among
        // them, to show that it is refused all the same; ttyUSB7 not listed.
        for (const QString &path : {at("dev/ttyS0"), at("dev/ttyUSB0"), m_pty->slavePath()}) {
            Port port;
            port.path = path;
            m_listed.append(port);
        }
    }

    void worthRemembering_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("remembered");
        const QString stable = "dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
        QTest::newRow("a USB adapter: its stable name") << "dev/ttyUSB0" << stable;
        QTest::newRow("given by its stable name") << stable << stable;
        QTest::newRow("given by a link of the user's") << "sensor" << stable;
        QTest::newRow("no stable name: the device") << "dev/ttyS0"
                                                    << "dev/ttyS0";
        QTest::newRow("a device the listing lacks") << "dev/ttyUSB7" << QString();
        QTest::newRow("no such device") << "dev/ttyUSB3" << QString();
        QTest::newRow("a pseudo-terminal, listed or not") << "pty" << QString();
        QTest::newRow("a link to a pseudo-terminal") << "pty-link" << QString();
        QTest::newRow("a port on the network, as written out again") << "RFC2217://sensor-pi:2217"
                                                                     << "rfc2217://sensor-pi:2217";
        QTest::newRow("raw TCP") << "tcp://[::1]:2000"
                                 << "tcp://[::1]:2000";
        QTest::newRow("a place to send readings is no port") << "udp://desktop:9870" << QString();
        QTest::newRow("a malformed address") << "tcp://sensor-pi" << QString();
    }
    void worthRemembering()
    {
        QFETCH(QString, given);
        QFETCH(QString, remembered);
        QCOMPARE(PortChoice::worthRemembering(resolve(given), m_listed, at("dev/serial/by-id")),
                 resolve(remembered));
    }

    void portToOpen_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("opened");
        QTest::newRow("--port wins") << "/dev/ttyACM0"
                                     << "/dev/serial/by-id/usb-FTDI-if00-port0"
                                     << "/dev/ttyACM0";
        QTest::newRow("the remembered port") << ""
                                             << "/dev/serial/by-id/usb-FTDI-if00-port0"
                                             << "/dev/serial/by-id/usb-FTDI-if00-port0";
        QTest::newRow("neither: COM1") << ""
                                       << ""
                                       << "COM1";
        // Written by hand, copied from elsewhere or kept by an older build: by
        // now someone's terminal, so never opened as remembered.
        QTest::newRow("a remembered pseudo-terminal: COM1") << ""
                                                            << "pty"
                                                            << "COM1";
        QTest::newRow("a remembered link to a pseudo-terminal: COM1") << ""
                                                                      << "pty-link"
                                                                      << "COM1";
        QTest::newRow("--port may name a pseudo-terminal") << "pty"
                                                           << ""
                                                           << "pty";
    }
    void portToOpen()
    {
        QFETCH(QString, given);
        QFETCH(QString, remembered);
        QFETCH(QString, opened);
        // Only the rows that name them lead to the test's own devices.
        const auto named = [this](const QString &name) {
            return name == QLatin1String("pty") || name == QLatin1String("pty-link") ? resolve(name) : name;
        };
        QCOMPARE(PortChoice::toOpen(named(given), named(remembered)), named(opened));
    }

    // Kept in the settings file, read by the next start, and forgotten.
    void keptFromOneStartToTheNext()
    {
        PortMemory first;
        QCOMPARE(first.remembered(), QString());
        QCOMPARE(first.remember(at("dev/ttyS0"), m_listed), at("dev/ttyS0"));
        // Neither a pseudo-terminal nor an unlisted device displaces it.
        QCOMPARE(first.remember(m_pty->slavePath(), m_listed), at("dev/ttyS0"));
        QCOMPARE(first.remember(at("dev/ttyUSB7"), m_listed), at("dev/ttyS0"));
        QCOMPARE(PortMemory().remembered(), at("dev/ttyS0"));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll().contains("port=" + QFile::encodeName(at("dev/ttyS0"))),
                 qPrintable(settingsFile()));

        QCOMPARE(PortMemory().forget(), std::optional<QString>(at("dev/ttyS0")));
        QCOMPARE(PortMemory().remembered(), QString());
        QCOMPARE(PortMemory().forget(), std::optional<QString>(QString()));
    }

    // --forget-port, as a user types it: no display needed, status 0, a word on
    // what was forgotten and where the settings are.
    void forgetPort()
    {
        QVERIFY(QDir().mkpath(m_config.filePath("attitude")));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("[General]\nport=/dev/serial/by-id/usb-FTDI-if00-port0\n") > 0);
        file.close();

        const auto run = [this](QByteArray &said) {
            QProcess program;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove("DISPLAY");
            environment.insert("QT_QPA_PLATFORM", "none-such");
            program.setProcessEnvironment(environment);
            program.start(ATTITUDE_EXECUTABLE, {"--forget-port"});
            if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit)
                return -1;
            said = program.readAllStandardError();
            return program.exitCode();
        };
        QByteArray said;
        QCOMPARE(run(said), 0);
        QCOMPARE(QString::fromLocal8Bit(said),
                 "attitude: forgot the port /dev/serial/by-id/usb-FTDI-if00-port0 (" + settingsFile() +
                     ")\n");
        QCOMPARE(PortMemory().remembered(), QString());
        QCOMPARE(run(said), 0);
        QCOMPARE(QString::fromLocal8Bit(said), "attitude: no port was remembered (" + settingsFile() + ")\n");

        // A file it cannot read: status 1, the file named with what is wrong, no
        // word that nothing was remembered, and the file as it was.
        const QByteArray unreadable = "\"[General]\nport=/dev/ttyUSB9\n";
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(unreadable), unreadable.size());
        file.close();
        QCOMPARE(run(said), 1);
        QCOMPARE(QString::fromLocal8Bit(said),
                 "attitude: the settings file " + settingsFile() +
                     " cannot be read: it is not in the settings format (a stray character, or a line cut "
                     "short?); the tool goes on as if nothing were kept there, and leaves the file as it is\n"
                     "attitude: cannot remove the remembered port from " +
                     settingsFile() + ": what is there could not be read, and is left as it is\n");
        QCOMPARE(fileContents(settingsFile()), unreadable);
    }
};

QTEST_GUILESS_MAIN(tst_PortMemory)
#include "tst_portmemory.moc"
