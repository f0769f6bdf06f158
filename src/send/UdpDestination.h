// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NetworkAddress.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

class QHostInfo;

// One place readings go to as UDP datagrams (udp:// or osc://). Its name is
// looked up in the background (QHostInfo), never on the caller's way: until it
// is known, datagrams are dropped, and a name that does not resolve is looked
// up again, a second later at first and at most a minute apart.
//
// Sending never waits: a datagram the system cannot take now is dropped. The
// socket is connected to the destination so that the system tells of one that
// is gone (an ICMP port or host unreachable comes back as an error on the
// socket, which Qt does not report: it is read with SO_ERROR); it goes on
// being sent to, and unreachable() says so once.
//
// GUI thread only.
class UdpDestination : public QObject
{
    Q_OBJECT

public:
    explicit UdpDestination(const NetworkAddress &address, QObject *parent = nullptr);
    ~UdpDestination() override;

    [[nodiscard]] const NetworkAddress &address() const { return m_address; }
    // Whether the name is known, so that datagrams go out.
    [[nodiscard]] bool resolved() const { return !m_resolved.isNull(); }
    // Hands datagram to the system, or drops it.
    void send(const QByteArray &datagram);
    // Datagrams the system took, and those dropped (not yet resolved, no room, an error).
    [[nodiscard]] quint64 sent() const { return m_sent; }
    [[nodiscard]] quint64 dropped() const { return m_dropped; }

signals:
    // The name was found: datagrams go out from now on.
    void resolvedNow();
    // The destination cannot be reached (reason: the system's words), or its
    // name not found; said once a destination. It is tried on all the same.
    void unreachable(const QString &reason);

private:
    void lookUp();
    void lookedUp(const QHostInfo &info);
    void connectSocket();
    void readPending();
    void failed(const QString &reason);

    NetworkAddress m_address;
    QHostAddress m_resolved;
    QUdpSocket m_socket;
    QTimer m_lookUpAgain;
    int m_lookUpId = -1;
    int m_lookUpDelayMs = 1000;
    bool m_saidUnreachable = false;
    quint64 m_sent = 0;
    quint64 m_dropped = 0;
};
