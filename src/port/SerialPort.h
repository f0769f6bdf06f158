// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceControl.h"
#include "PortWait.h"
#include "SensorPort.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

#include <deque>
#include <memory>

class HangUpWatch;
class LineWatcher;
class QTimer;

// A serial device as the sensor's port, on Qt Serial Port: opened at start-up and
// again when a lost device comes back, closed when it is destroyed at exit. The
// device is this port's alone while it is open, under whatever name another
// opener uses (Busy otherwise), and its driver is asked for low latency where it
// has it. The few device calls Qt lacks go through DeviceControl, a seam tests
// replace; the modem lines are watched on a thread of its own (LineWatcher).
class SerialPort : public SensorPort
{
    Q_OBJECT

public:
    // The driver's queues: the most one received-data event reports, and the
    // most bytes that wait to be handed to the line.
    static constexpr int InputQueueSize = 2048;
    static constexpr int OutputQueueSize = 2048;
    // A write's bytes the line has not taken this long after the write are dropped.
    static constexpr int WriteTimeoutPerByteMs = 100;
    static constexpr int WriteTimeoutConstantMs = 1000;

    // portName as the operator gives it ("COM1", "ttyUSB0", a path; see PortName).
    explicit SerialPort(const QString &portName, QObject *parent = nullptr);
    // Closes the port; a failure on the way goes to standard error.
    ~SerialPort() override;

    [[nodiscard]] QString portName() const override { return m_portName; }
    [[nodiscard]] QString devicePath() const override;

    [[nodiscard]] PortError open() override;
    [[nodiscard]] bool isOpen() const override;
    qint64 read(char *data, qint64 maxSize) override;
    [[nodiscard]] qint64 bytesWaiting() const override;
    // Returns at once: the bytes are handed to the line as it takes them. What
    // waits holds at most OutputQueueSize bytes; a write beyond that is dropped
    // at once. Fails when the port is not open, when the device refuses the
    // bytes now, or once for a refusal of earlier bytes that came after their
    // write had returned (this write's bytes are then not sent).
    [[nodiscard]] PortError write(QByteArrayView bytes) override;
    // A device without modem lines (a pseudo-terminal) takes these as no-ops.
    [[nodiscard]] PortError setRequestToSend(bool on) override;
    [[nodiscard]] PortError setDataTerminalReady(bool on) override;
    [[nodiscard]] PortError readModemLines(int &lines) override;
    PortError close() override;

    // A pseudo-terminal's name is never waited for (PortName::isPseudoTerminal).
    bool watchForReturn() override;
    void stopWatching() override;
    [[nodiscard]] bool watchingForReturn() const override;

    // The open device's descriptor (Unix) or handle (Windows); tests use it.
    [[nodiscard]] DeviceControl::Handle handle() const;

private:
    // What a path names, as far as the system tells without opening it.
    enum class DeviceKind
    {
        Missing,  // nothing by that name, or a name that cannot be one
        Device,   // a device node
        NoDevice, // a file, a folder: no device at all
        Unknown,  // the system does not say (Windows names, a folder we may not look into)
    };
    [[nodiscard]] PortError openFailure(QSerialPort::SerialPortError error, const QString &path) const;
    // Refused as held, or as forbidden where the user may not open the device.
    [[nodiscard]] PortError heldElsewhere(const QString &path) const;
    [[nodiscard]] PortError applySettings();
    [[nodiscard]] PortError switchLine(int line, bool on);
    [[nodiscard]] PortError readLines(int &lines);
    void releaseDevice();

    // A write's bytes, from its call until the line has taken them all or its
    // time is up.
    struct PendingWrite
    {
        QByteArray bytes;
        qsizetype handedOver = 0;
        QDeadlineTimer deadline;
    };
    // Hands the line what it takes now, in order, and drops what is late; false
    // when the device refused (everything pending is dropped then).
    [[nodiscard]] bool writePending();
    void dropPendingWrites();
    void dropping();

    void onReadyRead();
    void onSerialError(QSerialPort::SerialPortError error);
    void onLinesChanged(int lines);
    void scheduleDelivery();
    void deliverPending();
    void deliverReceived();
    void deliverLine();
    void fail(PortError::Kind kind);
    void finishFailure();
    [[nodiscard]] bool delivering() const;

    // What the platforms do differently (SerialPort_p.h).
    struct Platform;
    std::unique_ptr<Platform> m_platform;

    QString m_portName;
    std::shared_ptr<DeviceControl> m_control;
    std::unique_ptr<DeviceControl::Claim> m_claim;
    QSerialPort *m_serial = nullptr;
    bool m_lowLatencySet = false; // by us, to be put back
    LineWatcher *m_watcher = nullptr;
    HangUpWatch *m_hangUpWatch = nullptr;
    bool m_hasLines = false;

    // Delivery: what waits to be raised, and whether a slot is running.
    bool m_inSlot = false;
    bool m_deliveryQueued = false;
    bool m_closing = false;
    bool m_failed = false;
    bool m_rxPending = false;
    int m_linesPending = 0;
    bool m_linesAfterRx = false;
    bool m_lostPending = false;
    PortError m_lost;

    // Writing.
    std::deque<PendingWrite> m_writes;
    qint64 m_writesSize = 0; // bytes not yet handed over
    QTimer *m_writeDeadline = nullptr;
    bool m_writesDropping = false;
    bool m_writeRefused = false; // after its write returned: reported by the next

    // Waiting for the device to come back: what the name led to when it was last open.
    PortWait::Identity m_openedDevice;
    PortWait *m_portWait = nullptr;
};
