// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

// ser2net (Debian's), the serial server users run beside their sensor, as a
// test's child process: its own YAML in a folder of its own, a free local TCP
// port, and a device of the test's behind it (a PtyPeer's pseudo-terminal, or
// the simulator's). Nothing of the machine's: no /etc/ser2net, no pid file in
// /run, no lock files. Stopped by its process id, at the latest when this goes.
//
// ser2net opens the device when a client connects and closes it when the
// client goes; a second client waits (one connection a port).
class Ser2Net
{
public:
    enum class Protocol
    {
        Raw,     // the line's bytes as they are: tcp://
        Rfc2217, // Telnet with the COM-PORT option: rfc2217://
    };

    Ser2Net(const QString &device, Protocol protocol) : m_device(device), m_protocol(protocol) {}
    ~Ser2Net() { stop(); }
    Ser2Net(const Ser2Net &) = delete;
    Ser2Net &operator=(const Ser2Net &) = delete;

    [[nodiscard]] static QString program()
    {
        return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    }

    // Starts it on a free port (the same one again after stop()) and waits, up
    // to timeout ms, until it listens.
    bool start(int timeout = 10000)
    {
        if (!m_folder.isValid() || program().isEmpty())
            return false;
        if (m_port == 0)
            m_port = freePort();
        if (m_port == 0 || !writeConfiguration())
            return false;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(), {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"),
                                    m_folder.filePath(QStringLiteral("ser2net.yaml")), QStringLiteral("-P"),
                                    m_folder.filePath(QStringLiteral("ser2net.pid"))});
        if (!m_process.waitForStarted(timeout))
            return false;
        return QTest::qWaitFor([this] { return listening() || m_process.state() == QProcess::NotRunning; },
                               timeout) &&
               listening();
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_output += m_process.readAll();
    }
    [[nodiscard]] bool running() const { return m_process.state() != QProcess::NotRunning; }

    [[nodiscard]] quint16 port() const { return m_port; }
    // The port's name for the tool: tcp://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT.
    [[nodiscard]] QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_protocol == Protocol::Raw ? QStringLiteral("tcp") : QStringLiteral("rfc2217"))
            .arg(m_port);
    }
    // What it printed, for a failure's message.
    [[nodiscard]] QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }

    // The configuration, as the README shows one: chardelay off, so that bytes
    // go on at once rather than after two characters' time.
    [[nodiscard]] QByteArray configuration() const
    {
        const QByteArray accepter = m_protocol == Protocol::Raw ? "tcp" : "telnet(rfc2217),tcp";
        return "connection: &sensor\n"
               "  accepter: " +
               accepter + ",127.0.0.1," + QByteArray::number(m_port) +
               "\n"
               "  connector: serialdev," +
               QFile::encodeName(m_device) +
               ",9600n81,local\n"
               "  options:\n"
               "    chardelay: false\n";
    }

private:
    static quint16 freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }
    bool writeConfiguration()
    {
        QFile file(m_folder.filePath(QStringLiteral("ser2net.yaml")));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(configuration()) > 0;
    }
    // Whether 127.0.0.1:port listens, from the kernel's table: connecting to
    // find out would make ser2net open the device.
    bool listening() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local =
            "0100007F:" + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields.at(1) == local && fields.at(3) == "0A")
                return true;
        }
        return false;
    }

    QString m_device;
    Protocol m_protocol;
    QTemporaryDir m_folder;
    quint16 m_port = 0;
    QProcess m_process;
    QByteArray m_output;
};
