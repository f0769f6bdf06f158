// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NetworkAddress.h"
#include "SentReading.h"
#include "UdpDestination.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// Sends every applied packet on to the destinations it is given, as it comes:
// udp:// as a JSON object a datagram (JsonDatagram), osc:// as an OSC bundle a
// datagram (OscBundle). One message a packet, in the order applied, with the
// read-outs as they stand after it, as the log writes its rows.
//
// Sending never waits (UdpDestination): the link is never held up by a
// destination that is slow, gone or still being looked up. GUI thread only.
class ReadingsSender : public QObject
{
    Q_OBJECT

public:
    using Shown = std::array<std::optional<qint32>, SentReading::Channels>;

    // Sending starts at startNs on the steady clock (ns); the wall clock is read
    // now. shown: what the read-outs show then.
    explicit ReadingsSender(qint64 startNs, const Shown &shown = {}, QObject *parent = nullptr);
    ~ReadingsSender() override;

    // Adds a destination; false (and nothing added) for an address that is no
    // udp:// or osc://.
    bool addDestination(const NetworkAddress &address);
    [[nodiscard]] const std::vector<std::unique_ptr<UdpDestination>> &destinations() const
    {
        return m_destinations;
    }

    // One applied packet: its time (steady clock, ns), channel (1 to 6; others
    // are not sent), value byte and what its read-out shows after it.
    void send(qint64 timeNs, int channel, quint8 received, qint32 shown);

signals:
    // A destination cannot be reached, or its name is not found; once a destination.
    void destinationUnreachable(const QString &destination, const QString &reason);

private:
    qint64 m_startNs;
    qint64 m_startUtcMicroseconds;
    SentReading m_reading;
    std::vector<std::unique_ptr<UdpDestination>> m_destinations;
    bool m_anyJson = false;
    bool m_anyOsc = false;
    // Kept between packets, so that sending allocates nothing once they have grown.
    QByteArray m_json;
    QByteArray m_osc;
};
