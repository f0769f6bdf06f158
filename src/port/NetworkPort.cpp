// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetworkPort.h"

#include "SensorLine.h"

#include <QMetaMethod>
#include <QScopeGuard>

#include <cstring>

using Kind = PortError::Kind;
using Codec = TelnetComPortCodec;

NetworkPort::NetworkPort(const NetworkAddress &address, const QString &portName, QObject *parent)
    : SensorPort(parent), m_address(address), m_portName(portName)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Connecting that no one answers is a missing port; a server that
        // answered and says nothing of the line's settings refuses them.
        openingFailed(m_state == State::Negotiating ? Kind::Refused : Kind::Missing);
    });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &NetworkPort::mayBeBack);
}

NetworkPort::~NetworkPort()
{
    (void)close();
}

QString NetworkPort::devicePath() const
{
    return m_address.toString();
}

bool NetworkPort::isOpening() const
{
    return m_state == State::Connecting || m_state == State::Negotiating;
}

bool NetworkPort::hasModemLines() const
{
    return speaksTelnet();
}

PortError NetworkPort::open()
{
    if (m_state != State::Closed)
        return {};
    resetConnection();
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &NetworkPort::connected);
    connect(m_socket, &QTcpSocket::readyRead, this, &NetworkPort::readSocket);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &NetworkPort::socketFailed);
    connect(m_socket, &QTcpSocket::disconnected, this, &NetworkPort::socketFailed);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &NetworkPort::bytesWritten);
    m_state = State::Connecting;
    m_deadline.start(ConnectTimeoutMs);
    // Looks the name up in the background (QHostInfo), then connects.
    m_socket->connectToHost(m_address.host(), m_address.port());
    return {};
}

void NetworkPort::resetConnection()
{
    m_deadline.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_codec = Codec();
    m_incoming.clear();
    m_received.clear();
    m_lines = 0;
    m_writesDropping = false;
    m_rxPending = false;
    m_linesPending = 0;
}

void NetworkPort::connected()
{
    // Commands go out at once, not gathered by Nagle's algorithm; a server that
    // vanishes without a word is found by the keep-alive probes.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    if (!speaksTelnet()) {
        becomeOpen();
        return;
    }
    m_state = State::Negotiating;
    m_deadline.start(SetupTimeoutMs);
    m_socket->write(m_codec.start());
}

void NetworkPort::readSocket()
{
    const QByteArray bytes = m_socket->readAll();
    if (!speaksTelnet()) {
        m_received.append(bytes);
    } else {
        m_incoming.clear();
        m_codec.feed(bytes, m_incoming);
        if (!m_incoming.reply.isEmpty())
            m_socket->write(m_incoming.reply);
        m_received.append(m_incoming.data);
        takeReports(m_incoming.reports);
        if (m_state == State::Negotiating) {
            switch (m_codec.setupState()) {
            case Codec::SetupState::Confirmed:
                becomeOpen();
                break;
            case Codec::SetupState::Refused:
                openingFailed(Kind::Refused);
                return;
            case Codec::SetupState::Waiting:
                break;
            }
        }
    }
    if (m_state == State::Open && !m_received.isEmpty()) {
        m_rxPending = true;
        scheduleDelivery();
    }
}

void NetworkPort::takeReports(const std::vector<Codec::Report> &reports)
{
    for (const Codec::Report &report : reports) {
        switch (report.kind) {
        case Codec::Report::Kind::ComPortAccepted:
            m_socket->write(m_codec.lineSetup(SensorLine::BitsPerSecond, SensorLine::DataBits));
            break;
        case Codec::Report::Kind::ModemState: {
            // A line whose level changed, or that the server says changed and
            // changed back, is raised; its level is read as it is raised.
            const int changes =
                ((m_lines ^ m_codec.modemLines()) | int(report.value & 0x0f)) & (Cts | Dsr | Rlsd);
            m_lines = m_codec.modemLines();
            if (m_state == State::Open && changes) {
                m_linesPending |= changes;
                scheduleDelivery();
            }
            break;
        }
        case Codec::Report::Kind::FlowResumed:
            if (m_writesDropping && m_socket->bytesToWrite() == 0) {
                m_writesDropping = false;
                emit writesTakenAgain();
            }
            break;
        default:
            break;
        }
    }
}

void NetworkPort::becomeOpen()
{
    m_deadline.stop();
    m_state = State::Open;
    m_lines = speaksTelnet() ? m_codec.modemLines() : 0;
    m_openedPending = true;
    if (!m_received.isEmpty())
        m_rxPending = true;
    scheduleDelivery();
}

void NetworkPort::openingFailed(Kind kind)
{
    if (m_state != State::Connecting && m_state != State::Negotiating)
        return;
    resetConnection();
    m_state = State::Closed;
    m_openFailure = PortError(kind);
    m_openFailedPending = true;
    scheduleDelivery();
    if (m_watching)
        tryAgain();
}

void NetworkPort::socketFailed()
{
    switch (m_state) {
    case State::Closed:
        return;
    case State::Connecting:
    case State::Negotiating:
        openingFailed(Kind::Missing);
        return;
    case State::Open:
        break;
    }
    // Qt's notifier is still on the stack: the socket goes later.
    resetConnection();
    m_state = State::Closed;
    m_lostPending = true;
    scheduleDelivery();
}

qint64 NetworkPort::read(char *data, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(maxSize, m_received.size());
    if (count <= 0)
        return 0;
    std::memcpy(data, m_received.constData(), std::size_t(count));
    m_received.remove(0, count);
    return count;
}

PortError NetworkPort::write(QByteArrayView bytes)
{
    if (m_state != State::Open)
        return PortError(Kind::Write);
    const QByteArray wire = speaksTelnet() ? Codec::escape(bytes) : bytes.toByteArray();
    // A server that holds the line back (a stalled device, or its flow control)
    // keeps what waits from growing: this write is dropped, as a local port drops it.
    if (m_codec.flowSuspended() || m_socket->bytesToWrite() + wire.size() > OutputQueueSize) {
        dropping();
        return {};
    }
    if (m_socket->write(wire) != wire.size())
        return PortError(Kind::Write);
    return {};
}

void NetworkPort::dropping()
{
    if (m_writesDropping)
        return;
    m_writesDropping = true;
    emit writesDropped();
}

void NetworkPort::bytesWritten()
{
    if (m_writesDropping && m_socket && m_socket->bytesToWrite() == 0 && !m_codec.flowSuspended()) {
        m_writesDropping = false;
        emit writesTakenAgain();
    }
}

PortError NetworkPort::setRequestToSend(bool on)
{
    if (m_state != State::Open)
        return PortError(Kind::LineSwitch);
    if (speaksTelnet())
        m_socket->write(Codec::control(on ? Codec::Control::RtsOn : Codec::Control::RtsOff));
    return {};
}

PortError NetworkPort::setDataTerminalReady(bool on)
{
    if (m_state != State::Open)
        return PortError(Kind::LineSwitch);
    if (speaksTelnet())
        m_socket->write(Codec::control(on ? Codec::Control::DtrOn : Codec::Control::DtrOff));
    return {};
}

PortError NetworkPort::readModemLines(int &lines)
{
    if (m_state != State::Open)
        return PortError(Kind::ModemStatus);
    lines = speaksTelnet() ? m_codec.modemLines() : 0;
    return {};
}

PortError NetworkPort::close()
{
    m_retry.stop();
    m_watching = false;
    if (m_state == State::Open && speaksTelnet()) {
        // As a local port's close drops them; handed to the system at once, as
        // the connection closes right after.
        m_socket->write(Codec::control(Codec::Control::DtrOff));
        m_socket->write(Codec::control(Codec::Control::RtsOff));
        m_socket->flush();
    }
    if (m_socket && m_state == State::Open) {
        m_socket->disconnect(this);
        m_socket->disconnectFromHost();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    resetConnection();
    m_state = State::Closed;
    m_openedPending = false;
    m_openFailedPending = false;
    m_lostPending = false;
    return {};
}

bool NetworkPort::watchForReturn()
{
    m_watching = true;
    m_retryDelayMs = FirstRetryDelayMs;
    if (m_state == State::Closed)
        tryAgain();
    return true;
}

void NetworkPort::tryAgain()
{
    m_retry.start(m_retryDelayMs);
    m_retryDelayMs = qMin(m_retryDelayMs * 2, MaxRetryDelayMs);
}

void NetworkPort::stopWatching()
{
    m_watching = false;
    m_retry.stop();
}

// Delivery: what Qt notifies is only recorded here, and raised from a queued
// call, one event at a time, never while a slot of this port still runs.

void NetworkPort::scheduleDelivery()
{
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { deliverPending(); }, Qt::QueuedConnection);
}

void NetworkPort::deliverPending()
{
    m_deliveryQueued = false;
    if (m_inSlot)
        return;
    m_inSlot = true;
    const auto done = qScopeGuard([this] { m_inSlot = false; });
    for (;;) {
        if (m_openFailedPending) {
            m_openFailedPending = false;
            emit openFailed(m_openFailure);
        } else if (m_openedPending) {
            m_openedPending = false;
            emit opened();
        } else if (m_state == State::Open && m_rxPending) {
            m_rxPending = false;
            if (m_received.isEmpty())
                continue;
            if (!isSignalConnected(QMetaMethod::fromSignal(&NetworkPort::received))) {
                m_received.clear();
                continue;
            }
            const qint64 waiting = m_received.size();
            emit received(int(qMin<qint64>(waiting, InputQueueSize)));
            // More than one event's worth: the rest comes next, if the slot took its share.
            if (m_state == State::Open && !m_received.isEmpty() && m_received.size() < waiting)
                m_rxPending = true;
        } else if (m_state == State::Open && m_linesPending) {
            static const std::pair<int, void (NetworkPort::*)(bool)> order[] = {
                {Cts, &NetworkPort::ctsChanged},
                {Dsr, &NetworkPort::dsrChanged},
                {Rlsd, &NetworkPort::rlsdChanged},
            };
            for (const auto &[line, signal] : order) {
                if (m_linesPending & line) {
                    m_linesPending &= ~line;
                    emit(this->*signal)(m_codec.modemLines() & line);
                    break;
                }
            }
        } else if (m_lostPending) {
            m_lostPending = false;
            emit linkLost(PortError(Kind::Read));
        } else {
            return;
        }
    }
}
