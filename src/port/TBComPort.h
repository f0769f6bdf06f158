// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceControl.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class EComPort;
class HangUpWatch;
class LineWatcher;
class QTimer;

// The serial-port component: one port, opened at start-up and opened again when
// a lost port comes back, closed when the component is destroyed at exit.
//
// Everything here runs on the main thread, the events included. An event is
// raised only while no handler of another (or the same) event is running, even
// when a handler runs a nested event loop (a modal box): what arrives meanwhile
// is raised once the handler has returned. Failures raise EComPort with the
// operator's Russian message.
//
// The events are handlers the owner assigns (OnRxChar, OnCTSChange...), not Qt
// signals: the port calls them itself, each from raise(), the one place where a
// handler runs. No exception leaves raise(), so none unwinds through Qt's event
// loop or a signal, which Qt does not support. An exception that leaves a
// handler ends delivery: the link is lost with the exception's message as
// OnLinkLost's Message. One that leaves a handler once the device is released
// (OnLinkLost's, or one that closed the port) is written to standard error.
class TBComPort : public QObject
{
    Q_OBJECT

public:
    using TRxCharEvent = std::function<void(TBComPort *Sender, int Count)>;
    using TComSignalEvent = std::function<void(TBComPort *Sender, bool State)>;
    using TLinkLostEvent = std::function<void(TBComPort *Sender, const QString &Message)>;

    // Write and read time-outs as stored; a negative read interval means
    // "return at once with what has arrived".
    struct CommTimeouts
    {
        int ReadInterval = -1;
        int ReadTotalMultiplier = 0;
        int ReadTotalConstant = 0;
        int WriteTotalMultiplier = 100; // ms per byte written
        int WriteTotalConstant = 1000;  // ms added to every write
    };

    enum class ParityMode
    {
        None,
        Odd,
        Even,
        Mark,
        Space
    };

    // The component's stored settings; nothing changes them while the program runs.
    struct Settings
    {
        QString Port = QStringLiteral("COM1");
        int BaudRate = 9600;
        int ByteSize = 8;
        ParityMode Parity = ParityMode::None;
        int StopBits = 1;
        int InBufSize = 2048;
        int OutBufSize = 2048;
        CommTimeouts Timeouts;
    };

    // ModemStatus bits.
    enum ModemStatusBit : int
    {
        CtsOn = 0x01,
        DsrOn = 0x02,
        RingOn = 0x04,
        RlsdOn = 0x08
    };

    explicit TBComPort(QObject *parent = nullptr);
    // Closes the port; an error on the way is reported on standard error.
    ~TBComPort() override;

    [[nodiscard]] const Settings &settings() const { return m_settings; }
    // The name as the operator gives it ("COM1", "ttyUSB0", a path; see PortName).
    void setPort(const QString &port) { m_settings.Port = port; }

    // Opens the port, applies the settings (no flow control of any kind, DTR and
    // RTS switched on) and starts event delivery. Returns Connected(), which is
    // then true; does nothing but that when already open. The device is this
    // port's alone while it is open, under whatever name another opener uses
    // (Busy otherwise), and the driver is asked for low latency where it has it.
    bool Open();
    // True from a successful Open until Close, or until the link is lost.
    [[nodiscard]] bool Connected() const;
    // Copies up to count received bytes into buffer; returns how many.
    int Read(void *buffer, int count);
    // Sends count bytes in order as one write, after those of earlier writes,
    // and returns count at once: it never waits for the line. The line is handed
    // the bytes as it takes them; those it has not taken 100 ms a byte plus
    // 1000 ms after the call are dropped, and that is no failure (writesDropped
    // tells of it). The writes not yet handed over hold at most OutBufSize bytes:
    // a write beyond that is dropped at once, the same way. Raises "Ошибка записи
    // в порт" when the port is not open, when the device refuses the bytes now,
    // or once for a refusal of earlier bytes that came after their Write had
    // returned (this write's bytes are then not sent).
    int Write(const void *buffer, int count);
    // Switch an output line. A device without modem lines (a pseudo-terminal)
    // takes these as no-ops.
    void SetRTS(bool on);
    void SetDTR(bool on);
    // The input lines now, as ModemStatusBit bits; 0 on a device without lines.
    [[nodiscard]] int ModemStatus();
    // Drops DTR and RTS, aborts pending transfers, stops event delivery and
    // releases the device, all of it even when a step fails; then raises the first
    // failure. Does nothing when the port is not open.
    void Close();

    // Bytes received and not yet read.
    [[nodiscard]] qint64 bytesWaiting() const;
    // The open device's descriptor (Unix) or handle (Windows); tests use it.
    [[nodiscard]] DeviceControl::Handle handle() const;

    // Events; an empty one is not raised. A handler may assign any of them, its
    // own included, while it runs.
    //
    // Bytes were received: Count (at least 1, at most InBufSize) of them are
    // waiting; the rest, if any, come with a later event. Without a handler,
    // received bytes are dropped.
    TRxCharEvent OnRxChar;
    // A line changed; State is its level read when the event is raised. Within
    // one report received data comes first, then CTS, DSR, RLSD.
    TComSignalEvent OnCTSChange;
    TComSignalEvent OnDSRChange;
    TComSignalEvent OnRLSDChange;
    // Raised once when the link is lost: reading failed, the device hung up or
    // vanished, or an exception left a handler of the events above. Delivery has
    // stopped and the device is released by then; Message says why.
    TLinkLostEvent OnLinkLost;

signals:
    // The line took a write's bytes too late, or had no room for them: they are
    // being dropped. Once a stall, until writesTakenAgain.
    void writesDropped();
    // After writesDropped: the line has taken a whole write again.
    void writesTakenAgain();

private:
    // What a path names, as far as the system tells without opening it.
    enum class DeviceKind
    {
        Missing,  // nothing by that name, or a name that cannot be one
        Device,   // a device node
        NoDevice, // a file, a folder: no device at all
        Unknown,  // the system does not say (Windows names, a folder we may not look into)
    };
    [[nodiscard]] EComPort openFailure(QSerialPort::SerialPortError error, const QString &path) const;
    // Refused as held, or as forbidden where the user may not open the device.
    [[nodiscard]] EComPort heldElsewhere(const QString &path) const;
    [[nodiscard]] static EComPort busy(const QString &path);
    void applySettings();
    void switchLine(int line, bool on);
    [[nodiscard]] int readModemStatus();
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
    // Runs handler, if there is one, with this port and arguments; see the class.
    template <typename Handler, typename... Args>
    void raise(const Handler &handler, Args &&...arguments) noexcept;
    void fail(const QString &message);
    void finishFailure();
    [[nodiscard]] bool delivering() const;

    // What the platforms do differently (TBComPort_p.h).
    struct Platform;
    std::unique_ptr<Platform> m_platform;

    Settings m_settings;
    std::shared_ptr<DeviceControl> m_control;
    std::unique_ptr<DeviceControl::Claim> m_claim;
    QSerialPort *m_serial = nullptr;
    bool m_lowLatencySet = false; // by us, to be put back
    LineWatcher *m_watcher = nullptr;
    HangUpWatch *m_hangUpWatch = nullptr;
    bool m_hasLines = false;

    // Delivery: what waits to be raised, and whether a handler is running.
    bool m_inHandler = false;
    bool m_deliveryQueued = false;
    bool m_closing = false;
    bool m_failed = false;
    bool m_rxPending = false;
    int m_linesPending = 0;
    bool m_linesAfterRx = false;
    bool m_lostPending = false;
    QString m_lostMessage;

    // Writing.
    std::deque<PendingWrite> m_writes;
    qint64 m_writesSize = 0; // bytes not yet handed over
    QTimer *m_writeDeadline = nullptr;
    bool m_writesDropping = false;
    bool m_writeRefused = false; // after its Write returned: raised by the next
};
