// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

// A tiny serial server of the test's own that speaks Telnet with the COM-PORT
// option (RFC 2217), written from the RFC apart from the tool's codec: it
// plays what ser2net cannot on a pseudo-terminal (modem lines that change, and
// the output lines as the client switches them) and servers that misbehave.
// One client at a time, on a free local port, as the event loop runs.
class ComPortServer : public QObject
{
public:
    enum class Manner
    {
        Willing,      // answers every setting with what was asked
        WrongSpeed,   // answers the speed with 0: it cannot set it
        NoComPort,    // refuses the COM-PORT option
        NeverAnswers, // takes the settings and answers none of them
    };
    enum : quint8
    {
        Se = 240,
        Sb = 250,
        Will = 251,
        Wont = 252,
        Do = 253,
        Dont = 254,
        Iac = 255,
        ComPort = 44,
    };

    explicit ComPortServer(Manner manner = Manner::Willing) : m_manner(manner)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        m_port = m_server.serverPort();
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(port()); }
    [[nodiscard]] bool connected() const
    {
        return m_client && m_client->state() == QAbstractSocket::ConnectedState;
    }
    [[nodiscard]] int connections() const { return m_connections; }

    // The line's bytes the client sent, a 255 once each.
    [[nodiscard]] QByteArray received() const { return m_data; }
    // Every COM-PORT request the client made: its command (1 to 12) and value bytes.
    [[nodiscard]] QList<std::pair<quint8, QByteArray>> requests() const { return m_requests; }
    // The output lines as the client's last SET-CONTROL requests left them;
    // -1 before any.
    [[nodiscard]] int dtr() const { return m_dtr; }
    [[nodiscard]] int rts() const { return m_rts; }

    // The line's bytes to the client, each 255 doubled.
    void send(const QByteArray &data)
    {
        QByteArray wire;
        for (char c : data) {
            wire.append(c);
            if (quint8(c) == Iac)
                wire.append(c);
        }
        write(wire);
    }
    // NOTIFY-MODEMSTATE: CTS 0x10, DSR 0x20, RI 0x40, CD 0x80, and their change bits.
    void notifyModemState(quint8 state) { write(subnegotiation(7 + 100, QByteArray(1, char(state)))); }
    // Writes bytes as they are, for what the protocol forbids.
    void write(const QByteArray &wire)
    {
        if (m_client)
            m_client->write(wire);
    }
    // Closes the connection from the server's side, as a server that stops does.
    void dropClient()
    {
        if (m_client)
            m_client->abort();
    }
    // Stops listening: a new connection is refused.
    void close() { m_server.close(); }
    bool listenAgain() { return m_server.listen(QHostAddress::LocalHost, m_port); }

private:
    static QByteArray subnegotiation(quint8 code, const QByteArray &value)
    {
        QByteArray out = QByteArray(1, char(Iac)) + char(Sb) + char(ComPort) + char(code);
        for (char c : value) {
            out.append(c);
            if (quint8(c) == Iac)
                out.append(c);
        }
        return out + char(Iac) + char(Se);
    }

    void accept()
    {
        QTcpSocket *next = m_server.nextPendingConnection();
        if (m_client) {
            next->abort();
            next->deleteLater();
            return;
        }
        ++m_connections;
        // Ours rather than the server's, so that its signals are disconnected
        // before it goes with this fixture.
        next->setParent(this);
        m_client = next;
        m_state = State::Data;
        QObject::connect(next, &QTcpSocket::readyRead, this, [this] { readClient(); });
        QObject::connect(next, &QTcpSocket::disconnected, this, [this, next] {
            next->deleteLater();
            if (m_client == next)
                m_client = nullptr;
        });
        const char greeting[] = {char(Iac), char(Will), 0, char(Iac), char(Do), 0};
        write(QByteArray(greeting, sizeof greeting));
        if (m_manner != Manner::NoComPort)
            write(QByteArray(1, char(Iac)) + char(Do) + char(ComPort));
    }

    void readClient()
    {
        for (char c : m_client->readAll()) {
            const quint8 byte = quint8(c);
            switch (m_state) {
            case State::Data:
                if (byte == Iac)
                    m_state = State::Iac;
                else
                    m_data.append(c);
                break;
            case State::Iac:
                if (byte == Iac) {
                    m_data.append(c);
                    m_state = State::Data;
                } else if (byte == Sb) {
                    m_sub.clear();
                    m_state = State::Sub;
                } else if (byte >= Will && byte <= Dont) {
                    m_verb = byte;
                    m_state = State::Option;
                } else {
                    m_state = State::Data;
                }
                break;
            case State::Option:
                m_state = State::Data;
                if (m_verb == Will && byte == ComPort && m_manner == Manner::NoComPort)
                    write(QByteArray(1, char(Iac)) + char(Dont) + char(ComPort));
                break;
            case State::Sub:
                if (byte == Iac)
                    m_state = State::SubIac;
                else
                    m_sub.append(c);
                break;
            case State::SubIac:
                if (byte == Iac) {
                    m_sub.append(c);
                    m_state = State::Sub;
                } else {
                    m_state = State::Data;
                    request();
                }
                break;
            }
        }
    }

    void request()
    {
        if (m_sub.size() < 2 || quint8(m_sub.at(0)) != ComPort)
            return;
        const quint8 command = quint8(m_sub.at(1));
        QByteArray value = m_sub.mid(2);
        m_requests.append({command, value});
        if (command == 5 && value.size() == 1) {
            switch (quint8(value.at(0))) {
            case 8:
                m_dtr = 1;
                break;
            case 9:
                m_dtr = 0;
                break;
            case 11:
                m_rts = 1;
                break;
            case 12:
                m_rts = 0;
                break;
            default:
                break;
            }
        }
        if (m_manner == Manner::NeverAnswers || command > 12)
            return;
        if (command == 1 && m_manner == Manner::WrongSpeed)
            value = QByteArray(4, '\0');
        write(subnegotiation(quint8(command + 100), value));
    }

    enum class State
    {
        Data,
        Iac,
        Option,
        Sub,
        SubIac,
    };

    Manner m_manner;
    QTcpServer m_server;
    quint16 m_port = 0;
    QPointer<QTcpSocket> m_client;
    int m_connections = 0;
    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;
    QByteArray m_data;
    QList<std::pair<quint8, QByteArray>> m_requests;
    int m_dtr = -1;
    int m_rts = -1;
};
