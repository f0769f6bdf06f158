// SPDX-License-Identifier: GPL-3.0-or-later
#include "TBComPort.h"
#include "TBComPort_p.h"

#include "EComPort.h"
#include "HangUpWatch.h"
#include "LineWatcher.h"
#include "PortHolders.h"
#include "PortName.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <optional>

namespace {

QString missingMessage()
{
    return QStringLiteral("Попытка открыть несуществующий COM-порт");
}
QString busyMessage()
{
    return QStringLiteral("Порт занят другой программой");
}
QString forbiddenMessage()
{
    return QStringLiteral("Нет прав доступа к порту: добавьте пользователя в группу dialout");
}
QString setupCommMessage()
{
    return QStringLiteral("Ошибка функции SetupComm");
}
QString setCommStateMessage()
{
    return QStringLiteral("Ошибка функции SetCommState");
}
QString writeMessage()
{
    return QStringLiteral("Ошибка записи в порт");
}
QString readMessage()
{
    return QStringLiteral("Ошибка чтения из порта");
}
QString escapeMessage()
{
    return QStringLiteral("Ошибка функции EscapeCommFunction");
}
QString modemStatusMessage()
{
    return QStringLiteral("Ошибка функции GetCommModemStatus");
}
QString purgeMessage()
{
    return QStringLiteral("Ошибка функции PurgeComm");
}

QSerialPort::Parity qtParity(TBComPort::ParityMode parity)
{
    switch (parity) {
    case TBComPort::ParityMode::None:
        return QSerialPort::NoParity;
    case TBComPort::ParityMode::Odd:
        return QSerialPort::OddParity;
    case TBComPort::ParityMode::Even:
        return QSerialPort::EvenParity;
    case TBComPort::ParityMode::Mark:
        return QSerialPort::MarkParity;
    case TBComPort::ParityMode::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

} // namespace

TBComPort::TBComPort(QObject *parent)
    : QObject(parent), m_platform(std::make_unique<Platform>(*this)), m_writeDeadline(new QTimer(this))
{
    m_writeDeadline->setSingleShot(true);
    m_writeDeadline->setTimerType(Qt::PreciseTimer);
    connect(m_writeDeadline, &QTimer::timeout, this, [this] { m_writeRefused |= !writePending(); });
}

TBComPort::~TBComPort()
{
    try {
        Close();
    } catch (const std::exception &e) {
        qWarning("Closing the port: %s", e.what());
    }
}

bool TBComPort::Open()
{
    if (m_serial)
        return true;

    const QString path = PortName::devicePath(m_settings.Port);
    m_control = DeviceControl::current();
    // One device is one port, under whatever name: another opener (another of
    // ours, as root too, through a link of its own) is refused before Qt opens it.
    std::unique_ptr<DeviceControl::Claim> claim;
    if (m_control->claim(QFile::encodeName(path), claim) == EBUSY)
        throw heldElsewhere(path);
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
        throw openFailure(error, path);
    }
    m_serial = serial;
    m_claim = std::move(claim);
    m_failed = false;
    m_closing = false;
    try {
        applySettings();
    } catch (...) {
        releaseDevice();
        throw;
    }

    connect(m_serial, &QSerialPort::readyRead, this, &TBComPort::onReadyRead);
    connect(m_serial, &QSerialPort::errorOccurred, this, &TBComPort::onSerialError);
    m_platform->opened(*m_serial);
    m_hangUpWatch = new HangUpWatch(m_serial->handle(), this);
    connect(m_hangUpWatch, &HangUpWatch::hungUp, this, [this] { fail(readMessage()); });
    if (m_hasLines) {
        std::unique_ptr<DeviceControl::LineWatch> watch = m_control->lineWatch(m_serial->handle());
        LineWatcher::Snapshot seen;
        (void)LineWatcher::take(*watch, seen);
        m_watcher = new LineWatcher(std::move(watch), seen, this);
        connect(m_watcher, &LineWatcher::linesChanged, this, &TBComPort::onLinesChanged);
        connect(m_watcher, &LineWatcher::failed, this, [this] { fail(readMessage()); });
    }
    return Connected();
}

EComPort TBComPort::openFailure(QSerialPort::SerialPortError error, const QString &path) const
{
    using Reason = EComPort::Reason;
    const DeviceKind kind = Platform::deviceKind(path);
    switch (kind) {
    case DeviceKind::Missing:
        // Whatever Qt made of it: a name too long to exist, for one, fails at
        // its lock file and comes back as a permission error.
        return EComPort(missingMessage(), Reason::Missing);
    case DeviceKind::NoDevice:
        // A file or a folder: what the line set-up refuses on a handle that is no port.
        return EComPort(setupCommMessage(), Reason::NotSerial);
    case DeviceKind::Device:
    case DeviceKind::Unknown:
        break;
    }

    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    // A node with nothing behind it (a ttyS without its UART) answers EIO.
    case QSerialPort::ResourceError:
        return EComPort(missingMessage(), Reason::Missing);
    case QSerialPort::PermissionError:
        // Qt says this alike for a held lock file, an exclusive open (EBUSY)
        // and a device the user may not open (EACCES).
        return heldElsewhere(path);
    default:
        // A device that is no terminal (/dev/null): no line set-up takes it.
        return EComPort(setupCommMessage(), kind == DeviceKind::Device ? Reason::NotSerial : Reason::Other);
    }
}

EComPort TBComPort::heldElsewhere(const QString &path) const
{
    if (m_control->accessDenied(QFile::encodeName(path)))
        return EComPort(forbiddenMessage(), EComPort::Reason::Forbidden);
    return busy(path);
}

EComPort TBComPort::busy(const QString &path)
{
    EComPort failure(busyMessage(), EComPort::Reason::Busy);
    // Looked at at once: a program that probes a new adapter lets go soon.
    failure.setHolders(PortHolders::of(path));
    return failure;
}

void TBComPort::applySettings()
{
    // The queues are Qt's and the driver's own; InBufSize bounds what one
    // received-data event reports. The write time-outs are applied by Write.
    const auto dataBits = QSerialPort::DataBits(m_settings.ByteSize);
    const auto stopBits = m_settings.StopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    if (!m_serial->setBaudRate(m_settings.BaudRate) || !m_serial->setDataBits(dataBits) ||
        !m_serial->setParity(qtParity(m_settings.Parity)) || !m_serial->setStopBits(stopBits) ||
        !m_serial->setFlowControl(QSerialPort::NoFlowControl))
        throw EComPort(setCommStateMessage(), EComPort::Reason::Refused);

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
        throw EComPort(setCommStateMessage(), EComPort::Reason::Refused);
}

bool TBComPort::Connected() const
{
    return m_serial && !m_failed;
}

qint64 TBComPort::bytesWaiting() const
{
    return m_serial ? m_serial->bytesAvailable() : 0;
}

DeviceControl::Handle TBComPort::handle() const
{
    return m_serial ? m_serial->handle() : DeviceControl::Handle{};
}

int TBComPort::Read(void *buffer, int count)
{
    if (!Connected() || count < 0)
        throw EComPort(readMessage());
    const qint64 read = m_serial->read(static_cast<char *>(buffer), count);
    if (read < 0)
        throw EComPort(readMessage());
    return int(read);
}

int TBComPort::Write(const void *buffer, int count)
{
    if (!Connected() || count < 0)
        throw EComPort(writeMessage());
    if (m_writeRefused) {
        m_writeRefused = false;
        throw EComPort(writeMessage());
    }
    if (count == 0)
        return 0;
    // A line that takes nothing would otherwise gather writes without end.
    if (!m_writes.empty() && m_writesSize + count > qMax(1, m_settings.OutBufSize)) {
        dropping();
        return count;
    }
    const qint64 limit =
        qint64(m_settings.Timeouts.WriteTotalMultiplier) * count + m_settings.Timeouts.WriteTotalConstant;
    m_writes.push_back({QByteArray(static_cast<const char *>(buffer), count), 0,
                        QDeadlineTimer(limit, Qt::PreciseTimer)});
    m_writesSize += count;
    if (!writePending())
        throw EComPort(writeMessage());
    return count;
}

bool TBComPort::writePending()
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

void TBComPort::dropping()
{
    if (m_writesDropping)
        return;
    m_writesDropping = true;
    emit writesDropped();
}

void TBComPort::dropPendingWrites()
{
    m_writes.clear();
    m_writesSize = 0;
    m_writeDeadline->stop();
    m_platform->watchRoom(false);
}

void TBComPort::SetRTS(bool on)
{
    if (!Connected())
        throw EComPort(escapeMessage());
    switchLine(DeviceControl::Rts, on);
}

void TBComPort::SetDTR(bool on)
{
    if (!Connected())
        throw EComPort(escapeMessage());
    switchLine(DeviceControl::Dtr, on);
}

void TBComPort::switchLine(int line, bool on)
{
    if (m_hasLines && m_control->switchLines(*m_serial, line, on) != 0)
        throw EComPort(escapeMessage());
}

int TBComPort::ModemStatus()
{
    if (!Connected())
        throw EComPort(modemStatusMessage());
    return readModemStatus();
}

int TBComPort::readModemStatus()
{
    if (!m_hasLines)
        return 0;
    int lines = 0;
    if (m_control->modemLines(*m_serial, lines) != 0)
        throw EComPort(modemStatusMessage());
    return (lines & DeviceControl::Cts ? CtsOn : 0) | (lines & DeviceControl::Dsr ? DsrOn : 0) |
           (lines & DeviceControl::Ring ? RingOn : 0) | (lines & DeviceControl::Dcd ? RlsdOn : 0);
}

void TBComPort::Close()
{
    if (!m_serial)
        return;
    m_closing = true;
    std::optional<EComPort> first;
    const auto step = [&first](auto &&action) {
        try {
            action();
        } catch (const EComPort &e) {
            if (!first)
                first = e;
        }
    };
    // After a lost link the device is gone or broken: only release it.
    if (!m_failed) {
        step([this] { switchLine(DeviceControl::Dtr, false); });
        step([this] { switchLine(DeviceControl::Rts, false); });
        step([this] {
            if (!m_serial->clear(QSerialPort::AllDirections))
                throw EComPort(purgeMessage());
        });
    }
    releaseDevice();
    if (first)
        throw *first;
}

void TBComPort::releaseDevice()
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

// Delivery. Qt's notifications only record what waits to be raised; the events
// are raised from a queued call (or from a watcher's report), never from inside
// Qt's own notification, so that a handler may close the port.

bool TBComPort::delivering() const
{
    return m_serial && !m_failed && !m_closing;
}

void TBComPort::onReadyRead()
{
    if (!delivering())
        return;
    m_rxPending = true;
    m_linesAfterRx = false;
    scheduleDelivery();
}

void TBComPort::onSerialError(QSerialPort::SerialPortError error)
{
    // An empty read, as a terminal gives when the data was taken first, comes as
    // a read error too.
    if ((error == QSerialPort::ReadError || error == QSerialPort::ResourceError) && m_hangUpWatch &&
        m_hangUpWatch->hasHungUp())
        fail(readMessage());
}

void TBComPort::onLinesChanged(int lines)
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

void TBComPort::scheduleDelivery()
{
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { deliverPending(); }, Qt::QueuedConnection);
}

void TBComPort::deliverPending()
{
    m_deliveryQueued = false;
    // A handler is running, perhaps a nested event loop: its caller goes on
    // delivering once it has returned.
    if (m_inHandler)
        return;
    m_inHandler = true;
    const auto done = qScopeGuard([this] { m_inHandler = false; });
    for (;;) {
        if (delivering() && m_rxPending) {
            m_rxPending = false;
            deliverReceived();
        } else if (delivering() && m_linesPending && !m_linesAfterRx) {
            deliverLine();
        } else if (m_lostPending) {
            m_lostPending = false;
            raise(OnLinkLost, m_lostMessage);
        } else {
            return;
        }
    }
}

void TBComPort::deliverReceived()
{
    const qint64 waiting = m_serial->bytesAvailable();
    if (waiting <= 0)
        return;
    if (!OnRxChar) {
        // Nobody reads: drop them rather than hoard them.
        m_serial->skip(waiting);
        return;
    }
    const int count = int(qMin<qint64>(waiting, qMax(1, m_settings.InBufSize)));
    raise(OnRxChar, count);
    // More than one event's worth: the rest comes next, if the handler took its share.
    if (delivering() && count < waiting && m_serial->bytesAvailable() < waiting)
        m_rxPending = true;
}

void TBComPort::deliverLine()
{
    struct LineEvent
    {
        int line;
        TComSignalEvent TBComPort::*handler;
        int bit;
    };
    static const LineEvent order[] = {
        {DeviceControl::Cts, &TBComPort::OnCTSChange, CtsOn},
        {DeviceControl::Dsr, &TBComPort::OnDSRChange, DsrOn},
        {DeviceControl::Dcd, &TBComPort::OnRLSDChange, RlsdOn},
    };
    for (const LineEvent &event : order) {
        if (!(m_linesPending & event.line))
            continue;
        m_linesPending &= ~event.line;
        if (!(this->*event.handler))
            return;
        int status = 0;
        try {
            status = readModemStatus();
        } catch (const EComPort &) {
            fail(readMessage());
            return;
        }
        const bool state = status & event.bit;
        raise(this->*event.handler, state);
        return;
    }
    m_linesPending = 0;
}

template <typename Handler, typename... Args>
void TBComPort::raise(const Handler &handler, Args &&...arguments) noexcept
{
    QString failure;
    try {
        if (!handler)
            return;
        // A copy: the handler may assign another in its own place while it runs.
        const Handler run = handler;
        run(this, std::forward<Args>(arguments)...);
        return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = readMessage();
    }
    // With the device released (the link is lost, or the handler closed the
    // port) there is no link left to end.
    if (m_serial)
        fail(failure);
    else
        qWarning("Handling the port's event: %s", qUtf8Printable(failure));
}

void TBComPort::fail(const QString &message)
{
    if (!m_serial || m_failed)
        return;
    m_failed = true;
    m_rxPending = false;
    m_linesPending = 0;
    m_lostMessage = message;
    // Releasing the device here could delete Qt's notifier under its own call.
    QMetaObject::invokeMethod(
        this, [this] { finishFailure(); }, Qt::QueuedConnection);
}

void TBComPort::finishFailure()
{
    // Closed meanwhile (the program is ending): nothing to report.
    if (!m_serial || !m_failed)
        return;
    releaseDevice();
    m_lostPending = true;
    deliverPending();
}
