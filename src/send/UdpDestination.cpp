// SPDX-License-Identifier: GPL-3.0-or-later
#include "UdpDestination.h"

#include <QCoreApplication>
#include <QHostInfo>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cstring>
#include <sys/socket.h>
#endif

namespace {

constexpr int MaxLookUpDelayMs = 60'000;

// The error the system keeps for a connected UDP socket (an ICMP unreachable
// that came back), taken and cleared; 0 when there is none.
int takeSocketError(qintptr descriptor)
{
    int error = 0;
#ifdef Q_OS_WIN
    int length = sizeof error;
    if (::getsockopt(SOCKET(descriptor), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) !=
        0)
        return 0;
#else
    socklen_t length = sizeof error;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return 0;
#endif
    return error;
}

QString systemWords(int error)
{
#ifdef Q_OS_WIN
    return QCoreApplication::translate("UdpDestination", "system error %1").arg(error);
#else
    return QString::fromLocal8Bit(std::strerror(error));
#endif
}

} // namespace

UdpDestination::UdpDestination(const NetworkAddress &address, QObject *parent)
    : QObject(parent), m_address(address)
{
    m_lookUpAgain.setSingleShot(true);
    connect(&m_lookUpAgain, &QTimer::timeout, this, &UdpDestination::lookUp);
    connect(&m_socket, &QUdpSocket::readyRead, this, &UdpDestination::readPending);
    lookUp();
}

UdpDestination::~UdpDestination()
{
    if (m_lookUpId != -1)
        QHostInfo::abortHostLookup(m_lookUpId);
}

void UdpDestination::lookUp()
{
    const QHostAddress literal(m_address.host());
    if (!literal.isNull()) {
        m_resolved = literal;
        connectSocket();
        emit resolvedNow();
        return;
    }
    m_lookUpId = QHostInfo::lookupHost(m_address.host(), this, &UdpDestination::lookedUp);
}

void UdpDestination::lookedUp(const QHostInfo &info)
{
    m_lookUpId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        failed(QCoreApplication::translate("UdpDestination", "the name %1 is not found (%2)")
                   .arg(m_address.host(), info.errorString()));
        m_lookUpAgain.start(m_lookUpDelayMs);
        m_lookUpDelayMs = qMin(m_lookUpDelayMs * 2, MaxLookUpDelayMs);
        return;
    }
    m_resolved = info.addresses().constFirst();
    connectSocket();
    emit resolvedNow();
}

void UdpDestination::connectSocket()
{
    // For UDP this only fixes where datagrams go (and whose errors come back):
    // nothing is sent, and the socket is connected when the call returns.
    m_socket.connectToHost(m_resolved, m_address.port());
}

void UdpDestination::send(const QByteArray &datagram)
{
    if (m_resolved.isNull()) {
        ++m_dropped;
        return;
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        connectSocket();
    if (m_socket.write(datagram) == datagram.size()) {
        ++m_sent;
        return;
    }
    ++m_dropped;
    // A full buffer drops this one and says nothing: the next one may go.
    if (m_socket.error() != QAbstractSocket::TemporaryError &&
        m_socket.error() != QAbstractSocket::UnknownSocketError)
        failed(m_socket.errorString());
}

void UdpDestination::readPending()
{
    if (const int error = takeSocketError(m_socket.socketDescriptor()))
        failed(systemWords(error));
    // Nothing is expected from a destination; whatever comes is dropped.
    while (m_socket.hasPendingDatagrams())
        (void)m_socket.readDatagram(nullptr, 0);
}

void UdpDestination::failed(const QString &reason)
{
    if (m_saidUnreachable)
        return;
    m_saidUnreachable = true;
    emit unreachable(reason);
}
