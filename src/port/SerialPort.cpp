// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialPort.h"
#include "SerialPort_p.h"

#include "HangUpWatch.h"
#include "LineWatcher.h"
#include "PortHolders.h"
#include "PortName.h"
#include "SensorLine.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <climits>

using Kind = PortError::Kind;

SerialPort::SerialPort(const QString &portName, QObject *parent)
    : SensorPort(parent), m_platform(std::make_unique<Platform>(*this)), m_portName(portName),
      m_writeDeadline(new QTimer(this))
{
    m_writeDeadline->setSingleShot(true);
    m_writeDeadline->setTimerType(Qt::PreciseTimer);
    connect(m_writeDeadline, &QTimer::timeout, this, [this] { m_writeRefused |= !writePending(); });
}

SerialPort::~SerialPort()
{
    // Nothing may open the port again while it closes.
    delete m_portWait;
    m_portWait = nullptr;
    if (const PortError error = close(); error.failed())
        qWarning("Closing the port: %s", qUtf8Printable(error.message()));
}

QString SerialPort::devicePath() const
{
    return PortName::devicePath(m_portName);
}

PortError SerialPort::open()
{
    if (m_serial)
        return {};

    const QString path = devicePath();
    m_control = DeviceControl::current();
    // One device is one port, under whatever name: another opener (another of
    // ours, as root too, through a link of its own) is refused before Qt opens it.
    std::unique_ptr<DeviceControl::Claim> claim;
    if (m_control->claim(QFile::encodeName(path), claim) == EBUSY)
        return heldElsewhere(path);
    auto *serial = new QSerialPort(this);
    // Qt names its lock file after the name it is given: the device's own name
    // makes it one lock under every name, as other programs' lock files are.
    const QString device = QFileInfo(path).canonicalFilePath();
    serial->setPortName(device.isEmpty() ? path : device);
    if (!serial->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = serial->error();
        delete serial;
        // Let go first: who holds a busy port is looked up next.
        claim.reset();
        return openFailure(error, path);
    }
    m_serial = serial;
    m_claim = std::move(claim);
    m_failed = false;
    m_closing = false;
    if (const PortError error = applySettings(); error.failed()) {
        releaseDevice();
        return error;
    }

    connect(m_serial, &QSerialPort::readyRead, this, &SerialPort::onReadyRead);
    connect(m_serial, &QSerialPort::errorOccurred, this, &SerialPort::onSerialError);
    m_platform->opened(*m_serial);
    m_hangUpWatch = new HangUpWatch(m_serial->handle(), this);
    connect(m_hangUpWatch, &HangUpWatch::hungUp, this, [this] { fail(Kind::Read); });
    if (m_hasLines) {
        std::unique_ptr<DeviceControl::LineWatch> watch = m_control->lineWatch(m_serial->handle());
        LineWatcher::Snapshot seen;
        (void)LineWatcher::take(*watch, seen);
        m_watcher = new LineWatcher(std::move(watch), seen, this);
        connect(m_watcher, &LineWatcher::linesChanged, this, &SerialPort::onLinesChanged);
        connect(m_watcher, &LineWatcher::failed, this, [this] { fail(Kind::Read); });
    }
    m_openedDevice = PortWait::identify(path);
    return {};
}

PortError SerialPort::openFailure(QSerialPort::SerialPortError error, const QString &path) const
{
    const DeviceKind kind = Platform::deviceKind(path);
    switch (kind) {
    case DeviceKind::Missing:
        // Whatever Qt made of it: a name too long to exist, for one, fails at
        // its lock file and comes back as a permission error.
        return PortError(Kind::Missing);
    case DeviceKind::NoDevice:
        // A file or a folder: what the line set-up refuses on a handle that is no port.
        return PortError(Kind::NotSerial);
    case DeviceKind::Device:
    case DeviceKind::Unknown:
        break;
    }

    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    // A node with nothing behind it (a ttyS without its UART) answers EIO.
    case QSerialPort::ResourceError:
        return PortError(Kind::Missing);
    case QSerialPort::PermissionError:
        // Qt says this alike for a held lock file, an exclusive open (EBUSY)
        // and a device the user may not open (EACCES).
        return heldElsewhere(path);
    default:
        // A device that is no terminal (/dev/null): no line set-up takes it.
        return PortError(kind == DeviceKind::Device ? Kind::NotSerial : Kind::Unusable);
    }
}

PortError SerialPort::heldElsewhere(const QString &path) const
{
    if (m_control->accessDenied(QFile::encodeName(path)))
        return PortError(Kind::Forbidden);
    PortError busy(Kind::Busy);
    // Looked at at once: a program that probes a new adapter lets go soon.
    busy.setHolders(PortHolders::of(path));
    return busy;
}

PortError SerialPort::applySettings()
{
    // The queues are Qt's and the driver's own; InputQueueSize bounds what one
    // received-data event reports. The write time-outs are applied by write().
    static_assert(SensorLine::DataBits == 8 && SensorLine::StopBits == 1 && !SensorLine::Parity);
    if (!m_serial->setBaudRate(SensorLine::BitsPerSecond) || !m_serial->setDataBits(QSerialPort::Data8) ||
        !m_serial->setParity(QSerialPort::NoParity) || !m_serial->setStopBits(QSerialPort::OneStop) ||
        !m_serial->setFlowControl(QSerialPort::NoFlowControl))
        return PortError(Kind::Refused);

    // USB adapters hand on what they receive at once with it rather than after
    // a latency timer (FTDI's: 16 ms). Put back as it was when the port is
    // released; a driver without it, or one that refuses it, is left alone.
    bool lowLatency = false;
    m_lowLatencySet = m_control->lowLatency(m_serial->handle(), lowLatency) == 0 && !lowLatency &&
                      m_control->setLowLatency(m_serial->handle(), true) == 0;

    int lines = 0;
    const int error = m_control->modemLines(*m_serial, lines);
    // A pseudo-terminal has no modem lines at all; it is used without them.
    m_hasLines = error != ENOTTY;
    if (m_hasLines &&
        (error || m_control->switchLines(*m_serial, DeviceControl::Dtr | DeviceControl::Rts, true)))
        return PortError(Kind::Refused);
    return {};
}

bool SerialPort::isOpen() const
{
    return m_serial && !m_failed;
}

qint64 SerialPort::bytesWaiting() const
{
    return m_serial ? m_serial->bytesAvailable() : 0;
}

DeviceControl::Handle SerialPort::handle() const
{
    return m_serial ? m_serial->handle() : DeviceControl::Handle{};
}

qint64 SerialPort::read(char *data, qint64 maxSize)
{
    const qint64 read = isOpen() && maxSize >= 0 ? m_serial->read(data, maxSize) : -1;
    if (read < 0)
        fail(Kind::Read);
    return read;
}

PortError SerialPort::write(QByteArrayView bytes)
{
    if (!isOpen())
        return PortError(Kind::Write);
    if (m_writeRefused) {
        m_writeRefused = false;
        return PortError(Kind::Write);
    }
    if (bytes.isEmpty())
        return {};
    // A line that takes nothing would otherwise gather writes without end.
    if (!m_writes.empty() && m_writesSize + bytes.size() > OutputQueueSize) {
        dropping();
        return {};
    }
    const qint64 limit = qint64(WriteTimeoutPerByteMs) * bytes.size() + WriteTimeoutConstantMs;
    m_writes.push_back({bytes.toByteArray(), 0, QDeadlineTimer(limit, Qt::PreciseTimer)});
    m_writesSize += bytes.size();
    if (!writePending())
        return PortError(Kind::Write);
    return {};
}

bool SerialPort::writePending()
{
    while (!m_writes.empty() && m_serial) {
        PendingWrite &next = m_writes.front();
        if (next.deadline.hasExpired()) {
            m_writesSize -= next.bytes.size() - next.handedOver;
            m_writes.pop_front();
            m_platform->dropHandedOver();
            dropping();
            continue;
        }
        const qint64 taken =
            m_platform->handOver(next.bytes.constData() + next.handedOver, next.bytes.size() - next.handedOver);
        if (taken < 0) {
            dropPendingWrites();
            return false;
        }
        next.handedOver += taken;
        m_writesSize -= taken;
        if (next.handedOver < next.bytes.size())
            break;
        m_writes.pop_front();
        if (m_writesDropping) {
            m_writesDropping = false;
            emit writesTakenAgain();
        }
    }
    if (m_writes.empty()) {
        m_writeDeadline->stop();
        m_platform->watchRoom(false);
    } else {
        m_writeDeadline->start(int(qBound(qint64(0), m_writes.front().deadline.remainingTime(), qint64(INT_MAX))));
        m_platform->watchRoom(true);
    }
    return true;
}

void SerialPort::dropping()
{
    if (m_writesDropping)
        return;
    m_writesDropping = true;
    emit writesDropped();
}

void SerialPort::dropPendingWrites()
{
    m_writes.clear();
    m_writesSize = 0;
    m_writeDeadline->stop();
    m_platform->watchRoom(false);
}

PortError SerialPort::setRequestToSend(bool on)
{
    if (!isOpen())
        return PortError(Kind::LineSwitch);
    return switchLine(DeviceControl::Rts, on);
}

PortError SerialPort::setDataTerminalReady(bool on)
{
    if (!isOpen())
        return PortError(Kind::LineSwitch);
    return switchLine(DeviceControl::Dtr, on);
}

PortError SerialPort::switchLine(int line, bool on)
{
    if (m_hasLines && m_control->switchLines(*m_serial, line, on) != 0)
        return PortError(Kind::LineSwitch);
    return {};
}

PortError SerialPort::readModemLines(int &lines)
{
    if (!isOpen())
        return PortError(Kind::ModemStatus);
    return readLines(lines);
}

PortError SerialPort::readLines(int &lines)
{
    lines = 0;
    if (!m_hasLines)
        return {};
    int device = 0;
    if (m_control->modemLines(*m_serial, device) != 0)
        return PortError(Kind::ModemStatus);
    lines = (device & DeviceControl::Cts ? Cts : 0) | (device & DeviceControl::Dsr ? Dsr : 0) |
            (device & DeviceControl::Ring ? Ring : 0) | (device & DeviceControl::Dcd ? Rlsd : 0);
    return {};
}

PortError SerialPort::close()
{
    if (!m_serial)
        return {};
    m_closing = true;
    PortError first;
    const auto step = [&first](const PortError &error) {
        if (!first.failed())
            first = error;
    };
    // After a lost link the device is gone or broken: only release it.
    if (!m_failed) {
        step(switchLine(DeviceControl::Dtr, false));
        step(switchLine(DeviceControl::Rts, false));
        if (!m_serial->clear(QSerialPort::AllDirections))
            step(PortError(Kind::Purge));
    }
    releaseDevice();
    return first;
}

void SerialPort::releaseDevice()
{
    if (m_watcher) {
        m_watcher->stop();
        // It may be delivering the very report that led here.
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    delete m_hangUpWatch;
    m_hangUpWatch = nullptr;
    dropPendingWrites();
    m_writesDropping = false;
    m_writeRefused = false;
    if (m_serial) {
        m_platform->closing();
        if (m_lowLatencySet)
            (void)m_control->setLowLatency(m_serial->handle(), false);
        m_lowLatencySet = false;
        m_serial->disconnect(this);
        m_serial->close();
        delete m_serial;
        m_serial = nullptr;
    }
    m_claim.reset();
    m_hasLines = false;
    m_rxPending = false;
    m_linesPending = 0;
    m_linesAfterRx = false;
    m_closing = false;
}

bool SerialPort::watchForReturn()
{
    // Its name goes to the next program that asks for a terminal: opening it
    // later could read someone's keystrokes.
    if (PortName::isPseudoTerminal(devicePath()))
        return false;
    if (!m_portWait) {
        m_portWait = new PortWait(this);
        connect(m_portWait, &PortWait::mayBeBack, this, &SerialPort::mayBeBack);
    }
    m_portWait->start(devicePath(), m_openedDevice);
    return true;
}

void SerialPort::stopWatching()
{
    if (m_portWait)
        m_portWait->stop();
}

bool SerialPort::watchingForReturn() const
{
    return m_portWait && m_portWait->waiting();
}

// Delivery. Qt's notifications only record what waits to be raised; the events
// are raised from a queued call (or from a watcher's report), never from inside
// Qt's own notification, so that a slot may close the port.

bool SerialPort::delivering() const
{
    return m_serial && !m_failed && !m_closing;
}

void SerialPort::onReadyRead()
{
    if (!delivering())
        return;
    m_rxPending = true;
    m_linesAfterRx = false;
    scheduleDelivery();
}

void SerialPort::onSerialError(QSerialPort::SerialPortError error)
{
    // An empty read, as a terminal gives when the data was taken first, comes as
    // a read error too.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && m_hangUpWatch &&
        m_hangUpWatch->hasHungUp())
        fail(Kind::Read);
}

void SerialPort::onLinesChanged(int lines)
{
    if (!delivering())
        return;
    m_linesPending |= lines;
    // Bytes that came before the report are raised before it. Those Qt has not
    // read yet are waited for: reading them here would leave Qt's own notice of
    // them to find nothing, which it takes for a read error.
    if (m_platform->inputWaiting())
        m_linesAfterRx = true;
    deliverPending();
}

void SerialPort::scheduleDelivery()
{
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { deliverPending(); }, Qt::QueuedConnection);
}

void SerialPort::deliverPending()
{
    m_deliveryQueued = false;
    // A slot is running, perhaps a nested event loop: its caller goes on
    // delivering once it has returned.
    if (m_inSlot)
        return;
    m_inSlot = true;
    const auto done = qScopeGuard([this] { m_inSlot = false; });
    for (;;) {
        if (delivering() && m_rxPending) {
            m_rxPending = false;
            deliverReceived();
        } else if (delivering() && m_linesPending && !m_linesAfterRx) {
            deliverLine();
        } else if (m_lostPending) {
            m_lostPending = false;
            emit linkLost(m_lost);
        } else {
            return;
        }
    }
}

void SerialPort::deliverReceived()
{
    const qint64 waiting = m_serial->bytesAvailable();
    if (waiting <= 0)
        return;
    if (!isSignalConnected(QMetaMethod::fromSignal(&SerialPort::received))) {
        // Nobody reads: drop them rather than hoard them.
        m_serial->skip(waiting);
        return;
    }
    const int count = int(qMin<qint64>(waiting, InputQueueSize));
    emit received(count);
    // More than one event's worth: the rest comes next, if the slot took its share.
    if (delivering() && count < waiting && m_serial->bytesAvailable() < waiting)
        m_rxPending = true;
}

void SerialPort::deliverLine()
{
    struct LineEvent
    {
        int line;
        void (SerialPort::*signal)(bool);
        int bit;
    };
    static const LineEvent order[] = {
        {DeviceControl::Cts, &SerialPort::ctsChanged, Cts},
        {DeviceControl::Dsr, &SerialPort::dsrChanged, Dsr},
        {DeviceControl::Dcd, &SerialPort::rlsdChanged, Rlsd},
    };
    for (const LineEvent &event : order) {
        if (!(m_linesPending & event.line))
            continue;
        m_linesPending &= ~event.line;
        if (!isSignalConnected(QMetaMethod::fromSignal(event.signal)))
            return;
        int lines = 0;
        if (readLines(lines).failed()) {
            fail(Kind::Read);
            return;
        }
        emit(this->*event.signal)(lines & event.bit);
        return;
    }
    m_linesPending = 0;
}

void SerialPort::fail(Kind kind)
{
    if (!m_serial || m_failed)
        return;
    m_failed = true;
    m_rxPending = false;
    m_linesPending = 0;
    m_lost = PortError(kind);
    // Releasing the device here could delete Qt's notifier under its own call.
    QMetaObject::invokeMethod(
        this, [this] { finishFailure(); }, Qt::QueuedConnection);
}

void SerialPort::finishFailure()
{
    // Closed meanwhile (the program is ending): nothing to report.
    if (!m_serial || !m_failed)
        return;
    releaseDevice();
    m_lostPending = true;
    deliverPending();
}
