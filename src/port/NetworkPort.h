// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NetworkAddress.h"
#include "SensorPort.h"
#include "TelnetComPortCodec.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

// A serial line served over the network, as ser2net and the serial servers
// beside a sensor serve one: tcp://HOST:PORT carries the line's bytes as they
// are (no line settings, no modem lines: the input lines read as off and the
// output lines change nothing), rfc2217://HOST:PORT speaks Telnet with the
// COM-PORT option (TelnetComPortCodec): the line set up as a local port's,
// DTR and RTS switched on the server's port, and the input lines as its
// reports of them give them.
//
// Opening never holds the event loop up: open() starts looking the name up
// and connecting and returns; opened() or openFailed() follows. A name that
// is not found, a connection refused or not answered within ConnectTimeoutMs,
// or one that the server closes before the line is set up is a missing port;
// a server that answers and will not take the line settings, or does not
// answer them within SetupTimeoutMs, refuses them (PortError::Kind::Refused).
// A connection lost once open is a lost link. Watching for its return tries
// again after a second, then after twice as long each time up to
// MaxRetryDelayMs: a single-shot timer, so that nothing runs between tries.
//
// Main thread only, the signals included; they are raised one at a time, as
// SensorPort says.
class NetworkPort : public SensorPort
{
    Q_OBJECT

public:
    static constexpr int ConnectTimeoutMs = 10'000;
    static constexpr int SetupTimeoutMs = 5'000;
    static constexpr int FirstRetryDelayMs = 1'000;
    static constexpr int MaxRetryDelayMs = 8'000;
    // Bytes that wait to go out at most, as a local port's output queue: a
    // write beyond that is dropped (writesDropped).
    static constexpr int OutputQueueSize = 2048;
    // The most one received-data event reports, as a local port's input queue.
    static constexpr int InputQueueSize = 2048;

    // address: one that names a port (NetworkAddress::namesPort); portName: as
    // the operator gave it.
    NetworkPort(const NetworkAddress &address, const QString &portName, QObject *parent = nullptr);
    ~NetworkPort() override;

    [[nodiscard]] QString portName() const override { return m_portName; }
    // The address written out (NetworkAddress::toString).
    [[nodiscard]] QString devicePath() const override;

    [[nodiscard]] PortError open() override;
    [[nodiscard]] bool isOpen() const override { return m_state == State::Open; }
    [[nodiscard]] bool isOpening() const override;
    qint64 read(char *data, qint64 maxSize) override;
    [[nodiscard]] qint64 bytesWaiting() const override { return m_received.size(); }
    [[nodiscard]] PortError write(QByteArrayView bytes) override;
    [[nodiscard]] PortError setRequestToSend(bool on) override;
    [[nodiscard]] PortError setDataTerminalReady(bool on) override;
    [[nodiscard]] PortError readModemLines(int &lines) override;
    PortError close() override;
    [[nodiscard]] bool hasModemLines() const override;

    bool watchForReturn() override;
    void stopWatching() override;
    [[nodiscard]] bool watchingForReturn() const override { return m_watching; }

private:
    enum class State
    {
        Closed,
        Connecting,  // looking the name up, then connecting
        Negotiating, // connected; the line's settings asked and not all answered
        Open,
    };

    [[nodiscard]] bool speaksTelnet() const { return m_address.scheme() == NetworkAddress::Scheme::Rfc2217; }
    void connected();
    void readSocket();
    void socketFailed();
    void openingFailed(PortError::Kind kind);
    void becomeOpen();
    void takeReports(const std::vector<TelnetComPortCodec::Report> &reports);
    void bytesWritten();
    void dropping();
    void tryAgain();
    void resetConnection();

    void scheduleDelivery();
    void deliverPending();

    NetworkAddress m_address;
    QString m_portName;
    State m_state = State::Closed;
    QTcpSocket *m_socket = nullptr;
    TelnetComPortCodec m_codec;
    TelnetComPortCodec::Received m_incoming;
    QByteArray m_received; // the line's bytes, not yet read
    QTimer m_deadline;     // connecting, then the line's settings
    int m_lines = 0;       // as last delivered

    // Watching for its return.
    QTimer m_retry;
    bool m_watching = false;
    int m_retryDelayMs = FirstRetryDelayMs;

    bool m_writesDropping = false;

    // Delivery, as SerialPort's: what waits to be raised, and whether a slot is running.
    bool m_inSlot = false;
    bool m_deliveryQueued = false;
    bool m_rxPending = false;
    int m_linesPending = 0;
    bool m_openedPending = false;
    bool m_openFailedPending = false;
    PortError m_openFailure;
    bool m_lostPending = false;
};
