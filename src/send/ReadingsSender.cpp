// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingsSender.h"

#include "JsonDatagram.h"
#include "OscBundle.h"

#include <QDateTime>

#include <algorithm>

ReadingsSender::ReadingsSender(qint64 startNs, const Shown &shown, QObject *parent)
    : QObject(parent), m_startNs(startNs), m_startUtcMicroseconds(QDateTime::currentMSecsSinceEpoch() * 1000)
{
    m_reading.shown = shown;
}

ReadingsSender::~ReadingsSender() = default;

bool ReadingsSender::addDestination(const NetworkAddress &address)
{
    if (!address.namesDestination())
        return false;
    (address.scheme() == NetworkAddress::Scheme::Osc ? m_anyOsc : m_anyJson) = true;
    auto destination = std::make_unique<UdpDestination>(address);
    connect(destination.get(), &UdpDestination::unreachable, this,
            [this, name = address.toString()](const QString &reason) {
                emit destinationUnreachable(name, reason);
            });
    m_destinations.push_back(std::move(destination));
    return true;
}

void ReadingsSender::send(qint64 timeNs, int channel, quint8 received, qint32 shown)
{
    if (channel < 1 || channel > SentReading::Channels)
        return;
    m_reading.shown[std::size_t(channel - 1)] = shown;
    m_reading.channel = channel;
    m_reading.received = received;
    // A packet is never applied before sending starts; a clock that says so is held at the start.
    const qint64 sinceStart = std::max<qint64>(timeNs - m_startNs, 0) / 1000;
    m_reading.sinceStartMicroseconds = sinceStart;
    m_reading.utcMicroseconds = m_startUtcMicroseconds + sinceStart;
    if (m_anyJson) {
        m_json.resize(0);
        JsonDatagram::append(m_json, m_reading);
    }
    if (m_anyOsc) {
        m_osc.resize(0);
        OscBundle::appendReading(m_osc, m_reading);
    }
    for (const std::unique_ptr<UdpDestination> &destination : m_destinations)
        destination->send(destination->address().scheme() == NetworkAddress::Scheme::Osc ? m_osc : m_json);
}
