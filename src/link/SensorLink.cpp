// SPDX-License-Identifier: GPL-3.0-or-later
#include "SensorLink.h"

#include "ChannelPacket.h"
#include "PortFactory.h"
#include "SensorPort.h"
#include "SteadyClock.h"

#include <algorithm>

SensorLink::SensorLink(const QString &portName, std::unique_ptr<CaptureFile> capture, QObject *parent)
    : QObject(parent), m_port(PortFactory::create(portName).release()), m_capture(std::move(capture))
{
    m_port->setParent(this);
    m_port->setObjectName(QStringLiteral("BComPort"));
    connect(m_port, &SensorPort::received, this, &SensorLink::receive);
    connect(m_port, &SensorPort::ctsChanged, this, &SensorLink::ctsChanged);
    connect(m_port, &SensorPort::dsrChanged, this, &SensorLink::dsrChanged);
    connect(m_port, &SensorPort::rlsdChanged, this, &SensorLink::rlsdChanged);
    connect(m_port, &SensorPort::linkLost, this, &SensorLink::lose);
    connect(m_port, &SensorPort::writesDropped, this, &SensorLink::commandsDropped);
    connect(m_port, &SensorPort::writesTakenAgain, this, &SensorLink::commandsTakenAgain);
    connect(m_port, &SensorPort::mayBeBack, this, &SensorLink::portMayBeBack);
    connect(m_port, &SensorPort::opened, this, &SensorLink::openedInBackground);
    connect(m_port, &SensorPort::openFailed, this, &SensorLink::openFailedInBackground);
}

SensorLink::~SensorLink()
{
    delete m_port;
}

QString SensorLink::portName() const
{
    return m_port->portName();
}

QString SensorLink::devicePath() const
{
    return m_port->devicePath();
}

bool SensorLink::isOpen() const
{
    return m_port->isOpen();
}

bool SensorLink::waitingForPort() const
{
    return m_port->watchingForReturn();
}

PortError SensorLink::open()
{
    const PortError error = m_port->open();
    if (error.kind() == PortError::Kind::Missing)
        waitForPort();
    return error;
}

void SensorLink::waitForPort()
{
    m_saidStillUnavailable = false;
    (void)m_port->watchForReturn();
}

void SensorLink::portMayBeBack()
{
    const PortError error = m_port->open();
    // A port that opens in the background says how it went later.
    if (!error.failed() && m_port->isOpening())
        return;
    if (error.failed()) {
        notOpenYet(error);
        return;
    }
    back();
}

void SensorLink::notOpenYet(const PortError &error)
{
    // Not there yet is what waiting is for; anything else is said once.
    if (error.kind() != PortError::Kind::Missing && !m_saidStillUnavailable) {
        m_saidStillUnavailable = true;
        emit stillUnavailable(error);
    }
}

void SensorLink::back()
{
    m_port->stopWatching();
    // Whatever of a packet the lost link left must not be finished by the new one.
    m_decoder.dropPartialPacket();
    emit linkBack();
}

bool SensorLink::isOpening() const
{
    return m_port->isOpening();
}

bool SensorLink::hasModemLines() const
{
    return m_port->hasModemLines();
}

void SensorLink::openedInBackground()
{
    if (m_port->watchingForReturn())
        back();
    else
        emit opened();
}

void SensorLink::openFailedInBackground(const PortError &error)
{
    // While it is waited for, the port tries again by itself.
    if (m_port->watchingForReturn()) {
        notOpenYet(error);
        return;
    }
    if (error.kind() == PortError::Kind::Missing)
        waitForPort();
    emit openFailed(error);
}

PortError SensorLink::sendPacket(quint8 channel, quint8 value)
{
    if (!m_port->isOpen())
        return {};
    const auto packet = ChannelPacket::encode(channel, value);
    return m_port->write(
        QByteArrayView(reinterpret_cast<const char *>(packet.data()), qsizetype(packet.size())));
}

PortError SensorLink::sendByte(char value)
{
    if (!m_port->isOpen())
        return {};
    return m_port->write(QByteArrayView(&value, 1));
}

PortError SensorLink::setRts(bool on)
{
    return m_port->setRequestToSend(on);
}

PortError SensorLink::setDtr(bool on)
{
    return m_port->setDataTerminalReady(on);
}

PortError SensorLink::readLines()
{
    int lines = 0;
    if (const PortError error = m_port->readModemLines(lines); error.failed())
        return error;
    emit ctsChanged(lines & SensorPort::Cts);
    emit dsrChanged(lines & SensorPort::Dsr);
    emit rlsdChanged(lines & SensorPort::Rlsd);
    return {};
}

void SensorLink::receive(int count)
{
    qint64 received = 0;
    if (count > 0) {
        if (m_rxBuffer.size() < std::size_t(count))
            m_rxBuffer.resize(std::size_t(count));
        received = m_port->read(m_rxBuffer.data(), count);
        // A failed read loses the link: the event then changes nothing.
        if (received < 0)
            return;
        received = std::min<qint64>(received, count);
    }
    const QByteArrayView bytes(m_rxBuffer.data(), received);
    record(bytes);
    m_batch.packets.clear();
    m_decoder.feed(bytes, m_settings,
                   [this](const AppliedPacket &applied) { m_batch.packets.push_back(applied); });
    m_batch.appliedAt = SteadyClock::nowNs();
    emit readingsApplied(m_batch);
}

void SensorLink::reapplyTrims()
{
    Batch batch;
    m_decoder.reapplyTrims(m_settings,
                           [&batch](const AppliedPacket &applied) { batch.packets.push_back(applied); });
    batch.appliedAt = SteadyClock::nowNs();
    emit trimsReapplied(batch);
}

void SensorLink::record(QByteArrayView bytes)
{
    if (!m_capture || bytes.isEmpty() || m_capture->write(bytes))
        return;
    const std::unique_ptr<CaptureFile> stopped = std::move(m_capture);
    emit recordingFailed(stopped->name(), stopped->failureReason(), stopped->failureMessage());
}

void SensorLink::lose(const PortError &error)
{
    waitForPort();
    emit linkLost(error);
}
