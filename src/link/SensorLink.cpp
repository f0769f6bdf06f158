// SPDX-License-Identifier: GPL-3.0-or-later
#include "SensorLink.h"

#include "ChannelPacket.h"
#include "PortName.h"
#include "TBComPort.h"

#include <algorithm>
#include <chrono>

namespace {

qint64 steadyNow()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace

SensorLink::SensorLink(const QString &portName, std::unique_ptr<CaptureFile> capture, QObject *parent)
    : QObject(parent), m_portName(portName), m_capture(std::move(capture))
{
    m_port = new TBComPort(this);
    m_port->setObjectName(QStringLiteral("BComPort"));
    m_port->setPort(portName);
    // Called by the port itself, inside its guard: what leaves them ends its
    // delivery instead of reaching Qt.
    m_port->OnRxChar = [this](TBComPort *Sender, int Count) { BComPortRxChar(Sender, Count); };
    m_port->OnCTSChange = [this](TBComPort *Sender, bool State) { BComPortCTSChange(Sender, State); };
    m_port->OnDSRChange = [this](TBComPort *Sender, bool State) { BComPortDSRChange(Sender, State); };
    m_port->OnRLSDChange = [this](TBComPort *Sender, bool State) { BComPortRLSDChange(Sender, State); };
    m_port->OnLinkLost = [this](TBComPort *Sender, const QString &Message) {
        BComPortLinkLost(Sender, Message);
    };
    connect(m_port, &TBComPort::writesDropped, this, &SensorLink::commandsDropped);
    connect(m_port, &TBComPort::writesTakenAgain, this, &SensorLink::commandsTakenAgain);
}

SensorLink::~SensorLink()
{
    // The wait first: nothing may open the port again while it closes.
    delete m_portWait;
    m_portWait = nullptr;
    delete m_port;
}

QString SensorLink::devicePath() const
{
    return PortName::devicePath(m_portName);
}

bool SensorLink::Open()
{
    try {
        m_port->Open();
    } catch (const EComPort &e) {
        if (e.reason() == EComPort::Reason::Missing)
            waitForPort({});
        throw;
    }
    m_openedDevice = PortWait::identify(devicePath());
    return m_port->Connected();
}

void SensorLink::waitForPort(const PortWait::Identity &gone)
{
    // Its name goes to the next program that asks for a terminal: opening it
    // later could read someone's keystrokes.
    if (PortName::isPseudoTerminal(devicePath()))
        return;
    if (!m_portWait) {
        m_portWait = new PortWait(this);
        connect(m_portWait, &PortWait::mayBeBack, this, &SensorLink::portMayBeBack);
    }
    m_saidStillUnavailable = false;
    m_portWait->start(devicePath(), gone);
}

void SensorLink::portMayBeBack()
{
    try {
        m_port->Open();
    } catch (const EComPort &e) {
        // Not there yet is what waiting is for; anything else is said once.
        if (e.reason() != EComPort::Reason::Missing && !m_saidStillUnavailable) {
            m_saidStillUnavailable = true;
            emit stillUnavailable(e);
        }
        return;
    }
    m_portWait->stop();
    m_openedDevice = PortWait::identify(devicePath());
    // Whatever of a packet the lost link left must not be finished by the new one.
    m_decoder.dropPartialPacket();
    emit linkBack();
}

void SensorLink::sendPacket(quint8 channel, quint8 value)
{
    if (!m_port->Connected())
        return;
    const auto packet = ChannelPacket::encode(channel, value);
    (void)m_port->Write(packet.data(), int(packet.size()));
}

void SensorLink::sendByte(char value)
{
    if (!m_port->Connected())
        return;
    (void)m_port->Write(&value, 1);
}

void SensorLink::setRts(bool on)
{
    m_port->SetRTS(on);
}

void SensorLink::setDtr(bool on)
{
    m_port->SetDTR(on);
}

int SensorLink::modemStatus()
{
    return m_port->ModemStatus();
}

void SensorLink::BComPortRxChar(TBComPort *, int Count)
{
    int received = 0;
    if (Count > 0) {
        if (m_rxBuffer.size() < std::size_t(Count))
            m_rxBuffer.resize(std::size_t(Count));
        // A failed read raises before anything is decoded: the event then changes nothing.
        received = std::clamp(m_port->Read(m_rxBuffer.data(), Count), 0, Count);
    }
    const QByteArrayView bytes(m_rxBuffer.data(), received);
    record(bytes);
    m_batch.packets.clear();
    m_decoder.feed(bytes, m_settings,
                   [this](const AppliedPacket &applied) { m_batch.packets.push_back(applied); });
    m_batch.appliedAt = steadyNow();
    emit readingsApplied(m_batch);
}

void SensorLink::reapplyTrims()
{
    Batch batch;
    m_decoder.reapplyTrims(m_settings,
                           [&batch](const AppliedPacket &applied) { batch.packets.push_back(applied); });
    batch.appliedAt = steadyNow();
    emit trimsReapplied(batch);
}

void SensorLink::record(QByteArrayView bytes)
{
    if (!m_capture || bytes.isEmpty() || m_capture->write(bytes))
        return;
    const std::unique_ptr<CaptureFile> stopped = std::move(m_capture);
    emit recordingFailed(stopped->name(), stopped->failureReason(), stopped->failureMessage());
}

void SensorLink::BComPortCTSChange(TBComPort *, bool State)
{
    emit ctsChanged(State);
}

void SensorLink::BComPortDSRChange(TBComPort *, bool State)
{
    emit dsrChanged(State);
}

void SensorLink::BComPortRLSDChange(TBComPort *, bool State)
{
    emit rlsdChanged(State);
}

void SensorLink::BComPortLinkLost(TBComPort *, const QString &Message)
{
    waitForPort(m_openedDevice);
    emit linkLost(Message);
}
