// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeDevice.h"
#include "PtyPeer.h"
#include "SerialPort.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using Lines = DeviceControl::Line;

namespace {

// What a port is opened on.
enum class Device
{
    MissingPath,     // a path where nothing is
    MissingBareName, // a name looked for in /dev, where nothing is
    TooLong,         // a name too long to exist
    UnderAFile,      // a path through a regular file
    PlainFile,       // a regular file: no terminal
    Folder,
    DevNull,        // a device, and no terminal; opening it is harmless
    PseudoTerminal, // the test's own
};

// How a link is lost while the port is open.
enum class Loss
{
    PeerHangsUp,
    WatchFails, // the lines cannot be watched any more
};

} // namespace

Q_DECLARE_METATYPE(PortError::Kind)
Q_DECLARE_METATYPE(Device)
Q_DECLARE_METATYPE(Loss)

class tst_SerialPort : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeDevice> m_fake;

    static std::unique_ptr<SerialPort> portOn(const QString &name)
    {
        return std::make_unique<SerialPort>(name);
    }

    // Reads every event's bytes as a decoder would, noting the counts.
    struct Reader
    {
        QByteArray bytes;
        QList<int> counts;
        void attach(SerialPort &port)
        {
            QObject::connect(&port, &SerialPort::received, &port, [this, &port](int count) {
                counts.append(count);
                QByteArray chunk(count, '\0');
                chunk.resize(qMax<qint64>(0, port.read(chunk.data(), count)));
                bytes += chunk;
            });
        }
    };

    // The port opened, or why not.
    static bool opened(SerialPort &port) { return !port.open().failed(); }

    // Stops the line from the port to the device: its output suspended, as a
    // stalled adapter's, or filled while the device reads nothing. Returns what
    // the filling took, -1 on failure.
    static qint64 stall(SerialPort &port, bool suspended)
    {
        const int line = port.handle();
        if (suspended)
            return ::tcflow(line, TCOOFF) == 0 ? 0 : -1;
        // Fill until nothing more goes in. The terminal moves what it holds on
        // its own time, so it is full once a pass finds no room twice running.
        qint64 filled = 0;
        int roomless = 0;
        const QDeadlineTimer deadline(10000);
        while (roomless < 2 && !deadline.hasExpired()) {
            const QByteArray chunk(1024, 'f');
            qint64 taken = 0;
            for (qsizetype size = chunk.size(); size > 0;) {
                const ssize_t n = ::write(line, chunk.constData(), size_t(size));
                if (n > 0)
                    taken += n;
                else
                    size /= 2;
            }
            filled += taken;
            roomless = taken ? 0 : roomless + 1;
            QTest::qWait(10);
        }
        return roomless >= 2 ? filled : -1;
    }

private slots:
    void init()
    {
        m_fake = std::make_shared<FakeDevice>();
        DeviceControl::setReplacement(m_fake);
    }
    void cleanup()
    {
        DeviceControl::setReplacement(nullptr);
        m_fake.reset();
    }

    void openAppliesTheStoredSettings()
    {
        PtyPeer peer;
        QVERIFY(peer.isValid());
        auto port = portOn(peer.slavePath());
        QVERIFY(!port->isOpen());
        QVERIFY(opened(*port));
        QVERIFY(port->isOpen());

        // The pair shares one set of line settings; the master reads the port's.
        termios settings = {};
        QCOMPARE(::tcgetattr(peer.master(), &settings), 0);
        QCOMPARE(::cfgetospeed(&settings), speed_t(B9600));
        QCOMPARE(::cfgetispeed(&settings), speed_t(B9600));
        QCOMPARE(settings.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QCOMPARE(settings.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
        QCOMPARE(settings.c_iflag & (IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNCR | ICRNL), tcflag_t(0));
        QCOMPARE(settings.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        QCOMPARE(settings.c_oflag & OPOST, tcflag_t(0));

        // Applying the settings switches DTR and RTS on.
        QCOMPARE(m_fake->log(), QStringList({"DTR on", "RTS on"}));
        QCOMPARE(m_fake->outputs(), Lines::Dtr | Lines::Rts);

        // Open again: already open, nothing done.
        QVERIFY(opened(*port));
        QCOMPARE(m_fake->log().size(), 2);
    }

    void openErrors_data()
    {
        QTest::addColumn<Device>("device");
        QTest::addColumn<bool>("heldByAnother");
        QTest::addColumn<bool>("accessDenied");
        QTest::addColumn<bool>("lineSetupRefused");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<PortError::Kind>("reason");
        using R = PortError::Kind;
        const QString missing = QStringLiteral("Попытка открыть несуществующий COM-порт");
        const QString setupComm = QStringLiteral("Ошибка функции SetupComm");
        QTest::newRow("missing path")
            << Device::MissingPath << false << false << false << missing << R::Missing;
        QTest::newRow("missing bare name")
            << Device::MissingBareName << false << false << false << missing << R::Missing;
        // Its lock file's name is too long as well, which Qt reports as a permission error.
        QTest::newRow("a name too long to exist")
            << Device::TooLong << false << false << false << missing << R::Missing;
        QTest::newRow("a folder on the way is a file")
            << Device::UnderAFile << false << false << false << missing << R::Missing;
        QTest::newRow("held by another program") << Device::PseudoTerminal << true << false << false
                                                 << QStringLiteral("Порт занят другой программой") << R::Busy;
        QTest::newRow("user may not open it")
            << Device::PseudoTerminal << true << true << false
            << QStringLiteral("Нет прав доступа к порту: добавьте пользователя в группу dialout")
            << R::Forbidden;
        QTest::newRow("a regular file")
            << Device::PlainFile << false << false << false << setupComm << R::NotSerial;
        QTest::newRow("a folder") << Device::Folder << false << false << false << setupComm << R::NotSerial;
        QTest::newRow("/dev/null") << Device::DevNull << false << false << false << setupComm << R::NotSerial;
        QTest::newRow("line set-up refused") << Device::PseudoTerminal << false << false << true
                                             << QStringLiteral("Ошибка функции SetCommState") << R::Refused;
    }
    void openErrors()
    {
        QFETCH(Device, device);
        QFETCH(bool, heldByAnother);
        QFETCH(bool, accessDenied);
        QFETCH(bool, lineSetupRefused);
        QFETCH(QString, expected);
        QFETCH(PortError::Kind, reason);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PtyPeer peer;
        QVERIFY(peer.isValid());
        QString name;
        const auto plainFile = [&dir] {
            const QString path = dir.filePath(QStringLiteral("plain-file"));
            QFile file(path);
            return file.open(QIODevice::WriteOnly) ? path : QString();
        };
        switch (device) {
        case Device::MissingPath:
            name = dir.filePath(QStringLiteral("no-such-port"));
            break;
        case Device::MissingBareName:
            name = QStringLiteral("attitude-test-no-such-port");
            break;
        case Device::TooLong:
            name = dir.filePath(QString(300, QLatin1Char('x')));
            break;
        case Device::UnderAFile:
            name = plainFile();
            QVERIFY(!name.isEmpty());
            name += QStringLiteral("/port");
            break;
        case Device::PlainFile:
            name = plainFile();
            QVERIFY(!name.isEmpty());
            break;
        case Device::Folder:
            name = dir.path();
            break;
        case Device::DevNull:
            name = QStringLiteral("/dev/null");
            break;
        case Device::PseudoTerminal:
            name = peer.slavePath();
            break;
        }

        std::unique_ptr<SerialPort> holder;
        if (heldByAnother) {
            holder = portOn(name);
            QVERIFY(opened(*holder));
        }
        if (accessDenied)
            m_fake->denyAccess();
        if (lineSetupRefused)
            m_fake->failSwitching(EIO);

        auto port = portOn(name);
        const PortError failure = port->open();
        QCOMPARE(failure.message(), expected);
        QCOMPARE(failure.kind(), reason);
        // Who holds a busy port: here this very process, by its other port.
        if (reason == PortError::Kind::Busy) {
            QVERIFY(failure.holders().looked);
            QCOMPARE(failure.holders().holders.size(), 1);
            QCOMPARE(failure.holders().holders.at(0).pid, QCoreApplication::applicationPid());
        }
        QVERIFY(!port->isOpen());
        // Every operation of a port that is not open fails with its own message.
        int lines = -1;
        QCOMPARE(port->setRequestToSend(true).message(), QStringLiteral("Ошибка функции EscapeCommFunction"));
        QCOMPARE(port->setDataTerminalReady(false).message(),
                 QStringLiteral("Ошибка функции EscapeCommFunction"));
        QCOMPARE(port->readModemLines(lines).message(), QStringLiteral("Ошибка функции GetCommModemStatus"));
        QCOMPARE(port->write("x").message(), QStringLiteral("Ошибка записи в порт"));
        QCOMPARE(port->write("x").kind(), PortError::Kind::Write);
        QVERIFY(!port->close().failed());

        // Nothing was left held: once free, the device opens.
        if (holder)
            (void)holder->close();
        if (device == Device::PseudoTerminal) {
            m_fake->failSwitching(0);
            QVERIFY(opened(*port));
        }
    }

    void oneDeviceUnderTwoNames_data()
    {
        QTest::addColumn<bool>("firstByLink");
        QTest::addColumn<bool>("secondByLink");
        QTest::newRow("a link, then the device's own name") << true << false;
        QTest::newRow("the device's own name, then a link") << false << true;
        QTest::newRow("two links") << true << true;
    }
    void oneDeviceUnderTwoNames()
    {
        QFETCH(bool, firstByLink);
        QFETCH(bool, secondByLink);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PtyPeer peer;
        QVERIFY(peer.isValid());
        const QString first = dir.filePath("sensor"), second = dir.filePath("the-same-sensor");
        QVERIFY(QFile::link(peer.slavePath(), first));
        QVERIFY(QFile::link(peer.slavePath(), second));

        auto holder = portOn(firstByLink ? first : peer.slavePath());
        QVERIFY(opened(*holder));
        auto port = portOn(secondByLink ? second : peer.slavePath());
        const PortError failure = port->open();
        QCOMPARE(failure.message(), QStringLiteral("Порт занят другой программой"));
        QCOMPARE(failure.kind(), PortError::Kind::Busy);
        // The first keeps every byte.
        Reader reader;
        reader.attach(*holder);
        QVERIFY(peer.send("abc"));
        QTRY_COMPARE(reader.bytes, QByteArray("abc"));
        (void)holder->close();
        QVERIFY(opened(*port));
    }

    // Another program has the device, by any name: one that asked for it alone
    // (as root it could still open it) or one that locked it.
    void heldByAProgramOfAnotherKind_data()
    {
        QTest::addColumn<bool>("exclusive");
        QTest::newRow("held exclusively") << true;
        QTest::newRow("locked") << false;
    }
    void heldByAProgramOfAnotherKind()
    {
        QFETCH(bool, exclusive);
        PtyPeer peer;
        QVERIFY(peer.isValid());
        const int other = ::open(QFile::encodeName(peer.slavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(other != -1);
        const auto closeOther = qScopeGuard([other] { ::close(other); });
        if (exclusive)
            QCOMPARE(::ioctl(other, TIOCEXCL), 0);
        else
            QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        auto port = portOn(peer.slavePath());
        QCOMPARE(port->open().message(), QStringLiteral("Порт занят другой программой"));
        if (exclusive)
            QCOMPARE(::ioctl(other, TIOCNXCL), 0);
        else
            QCOMPARE(::flock(other, LOCK_UN), 0);
        QVERIFY(opened(*port));
        // Held for itself in its turn while it is open, and let go when it closes.
        int held = -1;
        QCOMPARE(::ioctl(other, TIOCGEXCL, &held), 0);
        QCOMPARE(held, 1);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
        (void)port->close();
        QCOMPARE(::ioctl(other, TIOCGEXCL, &held), 0);
        QCOMPARE(held, 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    }

    void lowLatency_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<int>("getError");
        QTest::addColumn<int>("setError");
        QTest::addColumn<QList<bool>>("changes");
        QTest::newRow("asked for at open, put back at close") << false << 0 << 0 << QList<bool>{true, false};
        QTest::newRow("already on: left alone") << true << 0 << 0 << QList<bool>{};
        QTest::newRow("a driver without it") << false << ENOTTY << 0 << QList<bool>{};
        QTest::newRow("a driver that refuses it") << false << 0 << EPERM << QList<bool>{};
    }
    void lowLatency()
    {
        QFETCH(bool, before);
        QFETCH(int, getError);
        QFETCH(int, setError);
        QFETCH(QList<bool>, changes);
        m_fake->setLowLatencyFlag(before);
        m_fake->failLowLatency(getError, setError);
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        QCOMPARE(m_fake->lowLatencyFlag(), before || changes.value(0));
        (void)port->close();
        QCOMPARE(m_fake->lowLatencyChanges(), changes);
        QCOMPARE(m_fake->lowLatencyFlag(), before);
    }

    // The flag is put back however the port is let go.
    void lowLatencyPutBackWhenTheLinkIsLost()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QSignalSpy lost(port.get(), &SerialPort::linkLost);
        QVERIFY(opened(*port));
        QVERIFY(m_fake->lowLatencyFlag());
        peer.hangUp();
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(m_fake->lowLatencyChanges(), QList<bool>({true, false}));
    }

    void deviceWithoutModemLines()
    {
        // The system's own calls on a pseudo-terminal: it has no lines at all, and
        // no low-latency flag, which is no failure.
        DeviceControl::setReplacement(nullptr);
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        QVERIFY(!port->setDataTerminalReady(false).failed());
        QVERIFY(!port->setRequestToSend(true).failed());
        int lines = -1;
        QVERIFY(!port->readModemLines(lines).failed());
        QCOMPARE(lines, 0);
        (void)port->close();
        QVERIFY(!port->isOpen());
    }

    void linesThatRefuse()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        m_fake->failSwitching(EIO);
        QCOMPARE(port->setRequestToSend(false).message(),
                 QStringLiteral("Ошибка функции EscapeCommFunction"));
        m_fake->failModemLines(EIO);
        int lines = 0;
        QCOMPARE(port->readModemLines(lines).message(), QStringLiteral("Ошибка функции GetCommModemStatus"));
        m_fake->failSwitching(0);
    }

    void modemStatusBits_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("CTS is bit 0") << int(Lines::Cts) << 0x01;
        QTest::newRow("DSR is bit 1") << int(Lines::Dsr) << 0x02;
        QTest::newRow("RING is bit 2") << int(Lines::Ring) << 0x04;
        QTest::newRow("RLSD is bit 3") << int(Lines::Dcd) << 0x08;
        QTest::newRow("all") << int(DeviceControl::InputLines) << 0x0F;
    }
    void modemStatusBits()
    {
        QFETCH(int, lines);
        QFETCH(int, status);
        m_fake->setInputs(lines);
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        int read = -1;
        QVERIFY(!port->readModemLines(read).failed());
        QCOMPARE(read, status);
    }

    void receivedData()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        Reader reader;
        reader.attach(*port);
        QVERIFY(opened(*port));
        const QByteArray packet("\xff\x04\x89", 3);
        QVERIFY(peer.send(packet));
        QTRY_COMPARE(reader.bytes, packet);
        QVERIFY(!reader.counts.contains(0));
        QCOMPARE(port->bytesWaiting(), qint64(0));
    }

    void aBurstComesInEventsOfAtMostTheQueueSize()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        Reader reader;
        reader.attach(*port);
        QVERIFY(opened(*port));
        QByteArray burst;
        for (int i = 0; i < 5000; ++i)
            burst.append(char(i * 7));
        QVERIFY(peer.send(burst));
        QTRY_COMPARE(reader.bytes.size(), burst.size());
        QCOMPARE(reader.bytes, burst);
        for (int count : std::as_const(reader.counts))
            QVERIFY2(count >= 1 && count <= 2048, qPrintable(QString::number(count)));
    }

    void noEventWhileAHandlerRuns()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QStringList events;
        bool inHandler = false;
        bool overlapped = false;
        connect(port.get(), &SerialPort::received, this, [&](int count) {
            overlapped |= inHandler;
            inHandler = true;
            QByteArray chunk(count, '\0');
            chunk.resize(port->read(chunk.data(), count));
            events.append(QStringLiteral("rx ") + QString::fromLatin1(chunk));
            if (events.size() == 1) {
                // A modal box would run an event loop here. Meanwhile bytes arrive
                // and DSR changes, and the port takes both in.
                QVERIFY(peer.send("more"));
                m_fake->setInputs(Lines::Dsr);
                QTRY_VERIFY(port->bytesWaiting() == 4 && m_fake->waitsBegun() >= 2);
            }
            inHandler = false;
        });
        connect(port.get(), &SerialPort::dsrChanged, this, [&](bool state) {
            overlapped |= inHandler;
            events.append(QStringLiteral("dsr %1").arg(state));
        });
        QVERIFY(opened(*port));
        QVERIFY(m_fake->watcherWaiting());
        QVERIFY(peer.send("abc"));
        QTRY_COMPARE(events, QStringList({"rx abc", "rx more", "dsr 1"}));
        QVERIFY(!overlapped);
    }

    void receivedDataComesBeforeALineChange()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QStringList events;
        Reader reader;
        reader.attach(*port);
        // After the reader's slot, as it is connected after it.
        connect(port.get(), &SerialPort::received, this, [&] { events.append(QStringLiteral("rx")); });
        connect(port.get(), &SerialPort::dsrChanged, this, [&] { events.append(QStringLiteral("dsr")); });
        QVERIFY(opened(*port));
        QVERIFY(m_fake->watcherWaiting());
        QVERIFY(peer.send("abc"));
        // The bytes have reached the port; the event loop has not run since.
        pollfd readable = {port->handle(), POLLIN, 0};
        QCOMPARE(::poll(&readable, 1, 5000), 1);
        m_fake->setInputs(Lines::Dsr);
        // Run the line report before Qt hears of the bytes: posted calls only,
        // never the notifier that reads them. The event loop leaves that order to
        // chance; this is the order that could raise DSR first.
        const QDeadlineTimer deadline(5000);
        while (m_fake->waitsBegun() < 2 && !deadline.hasExpired())
            QCoreApplication::sendPostedEvents();
        QVERIFY(m_fake->waitsBegun() >= 2);
        QTRY_COMPARE(events, QStringList({"rx", "dsr"}));
        QCOMPARE(reader.bytes, QByteArray("abc"));
    }

    void lineChanges_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("event");
        QTest::newRow("CTS") << int(Lines::Cts) << "cts";
        QTest::newRow("DSR") << int(Lines::Dsr) << "dsr";
        QTest::newRow("RLSD") << int(Lines::Dcd) << "rlsd";
    }
    void lineChanges()
    {
        QFETCH(int, line);
        QFETCH(QString, event);
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QStringList events;
        const auto record = [&events](const QString &name) {
            return [&events, name](bool state) { events.append(name + QString::number(state)); };
        };
        connect(port.get(), &SerialPort::ctsChanged, this, record(QStringLiteral("cts")));
        connect(port.get(), &SerialPort::dsrChanged, this, record(QStringLiteral("dsr")));
        connect(port.get(), &SerialPort::rlsdChanged, this, record(QStringLiteral("rlsd")));
        QVERIFY(opened(*port));
        QVERIFY(m_fake->watcherWaiting());
        m_fake->setInputs(line);
        QTRY_COMPARE(events, QStringList({event + "1"}));
        QVERIFY(m_fake->watcherWaiting(2));
        m_fake->setInputs(0);
        QTRY_COMPARE(events, QStringList({event + "1", event + "0"}));
    }

    void aLineThatChangesTwiceIsRaisedWithItsLevelThen()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QList<bool> states;
        connect(port.get(), &SerialPort::ctsChanged, this, [&states](bool state) { states.append(state); });
        QVERIFY(opened(*port));
        QVERIFY(m_fake->watcherWaiting());
        // On and off again before the main thread runs.
        m_fake->setInputs(Lines::Cts);
        m_fake->setInputs(0);
        QTRY_VERIFY(!states.isEmpty());
        QVERIFY(!states.contains(true));
    }

    void aDriverThatCannotWaitIsSampled()
    {
        m_fake->failWaiting(ENOTTY);
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QSignalSpy dsr(port.get(), &SerialPort::dsrChanged);
        QVERIFY(opened(*port));
        m_fake->setInputs(Lines::Dsr);
        QTRY_COMPARE(dsr.count(), 1);
        QCOMPARE(dsr.at(0).at(0).toBool(), true);
    }

    void linkLost_data()
    {
        QTest::addColumn<Loss>("loss");
        QTest::newRow("peer hangs up") << Loss::PeerHangsUp;
        QTest::newRow("lines cannot be watched any more") << Loss::WatchFails;
    }
    void linkLost()
    {
        QFETCH(Loss, loss);
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QSignalSpy lost(port.get(), &SerialPort::linkLost);
        QSignalSpy received(port.get(), &SerialPort::received);
        if (loss == Loss::WatchFails)
            m_fake->failWaiting(EIO);
        QVERIFY(opened(*port));
        peer.startReading();
        if (loss == Loss::PeerHangsUp)
            peer.hangUp();
        else
            QVERIFY(peer.send("x"));

        QTRY_COMPARE(lost.count(), 1);
        const auto error = lost.at(0).at(0).value<PortError>();
        QCOMPARE(error.kind(), PortError::Kind::Read);
        QCOMPARE(error.message(), QStringLiteral("Ошибка чтения из порта"));
        QVERIFY(!port->isOpen());
        if (loss != Loss::PeerHangsUp)
            QTRY_VERIFY(peer.portClosed());
        // Raised once, and nothing after it.
        const qsizetype receivedThen = received.count();
        QVERIFY(!lost.wait(300));
        QCOMPARE(received.count(), receivedThen);
        QVERIFY(!port->close().failed());
    }

    void writeSendsTheBytesInOrder()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        peer.startReading();
        QVERIFY(!port->write(QByteArrayView("\xff\x02\x7f", 3)).failed());
        QVERIFY(!port->write(QByteArrayView("\xff", 1)).failed());
        QTRY_COMPARE(peer.received(), QByteArray("\xff\x02\x7f\xff", 4));
    }

    void aWriteNeverWaitsForTheLine_data()
    {
        QTest::addColumn<bool>("suspended");
        QTest::newRow("buffer full, nobody reads") << false;
        QTest::newRow("output suspended, a stalled adapter") << true;
    }
    void aWriteNeverWaitsForTheLine()
    {
        QFETCH(bool, suspended);
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        QSignalSpy dropped(port.get(), &SerialPort::writesDropped);
        QSignalSpy takenAgain(port.get(), &SerialPort::writesTakenAgain);
        const qint64 filled = stall(*port, suspended);
        QVERIFY(filled >= 0);

        // Three commands in a row, as a dragged slider sends them.
        const QByteArray commands[] = {QByteArray("\xff\x01\x11", 3), QByteArray("\xff\x02\x22", 3),
                                       QByteArray("\xff\x03\x33", 3)};
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray &command : commands) {
            QVERIFY(!port->write(command).failed());
        }
        // None waited for the line: all three within one write's time-out, by far.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(dropped.count(), 0);
        // Each is dropped when its time-out (100 ms a byte plus 1000 ms) is over,
        // without a failure; the stall is told once.
        QVERIFY(dropped.wait(10000));
        QVERIFY2(timer.elapsed() >= 1290, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!dropped.wait(800));
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(takenAgain.count(), 0);
        QVERIFY(port->isOpen());

        // The line moves again: what was dropped never goes out, the next command does.
        if (suspended)
            QCOMPARE(::tcflow(port->handle(), TCOON), 0);
        peer.startReading();
        QTRY_VERIFY_WITH_TIMEOUT(peer.received().size() >= filled, 10000);
        const QByteArray next("\xff\x06\x10", 3);
        QVERIFY(!port->write(next).failed());
        QTRY_COMPARE(takenAgain.count(), 1);
        QTRY_VERIFY(peer.received().endsWith(next));
        // At most the start of the first, if the line took a byte or two of it
        // before it stalled for good.
        const QByteArray between = peer.received().mid(filled, peer.received().size() - filled - 3);
        QVERIFY2(commands[0].startsWith(between) && between.size() < 3, between.toHex().constData());
        QCOMPARE(dropped.count(), 1);
    }

    // Writes that wait for a slow line go out in order once it moves, each within
    // its time-out, and none is dropped.
    void writesWaitingForTheLineGoOutInOrder()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        QSignalSpy dropped(port.get(), &SerialPort::writesDropped);
        QVERIFY(stall(*port, true) == 0);
        QByteArray sent;
        for (int value = 0; value < 20; ++value) {
            const QByteArray command = QByteArray("\xff\x04", 2) + char(value);
            QVERIFY(!port->write(command).failed());
            sent += command;
        }
        QCOMPARE(::tcflow(port->handle(), TCOON), 0);
        peer.startReading();
        QTRY_COMPARE(peer.received(), sent);
        QCOMPARE(dropped.count(), 0);
    }

    // While the line takes nothing, what waits is bounded by the output queue
    // (2048 bytes): a write beyond it is dropped at once, the others still go.
    void writesWaitingHoldAtMostTheOutputQueue()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        QSignalSpy dropped(port.get(), &SerialPort::writesDropped);
        QVERIFY(stall(*port, true) == 0);
        QByteArray kept;
        for (int i = 0; i < 682; ++i) {
            const QByteArray command = QByteArray("\xff\x05", 2) + char(i % 200);
            QVERIFY(!port->write(command).failed());
            kept += command;
        }
        QCOMPARE(dropped.count(), 0);
        QVERIFY(!port->write(QByteArrayView("\xff\x06\xfe", 3)).failed());
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(::tcflow(port->handle(), TCOON), 0);
        peer.startReading();
        QTRY_COMPARE(peer.received(), kept);
    }

    void closeDropsTheLinesThenReleases()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        peer.startReading();
        m_fake->clearLog();
        (void)port->close();
        QCOMPARE(m_fake->log(), QStringList({"DTR off", "RTS off"}));
        QVERIFY(!port->isOpen());
        QTRY_VERIFY(peer.portClosed());
        (void)port->close();
        QCOMPARE(m_fake->log().size(), 2);
        auto next = portOn(peer.slavePath());
        QVERIFY(opened(*next));
    }

    void closeReleasesEvenWhenAStepFails()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QSignalSpy cts(port.get(), &SerialPort::ctsChanged);
        QVERIFY(opened(*port));
        m_fake->failSwitching(EIO);
        QCOMPARE(port->close().message(), QStringLiteral("Ошибка функции EscapeCommFunction"));
        QVERIFY(!port->isOpen());
        // The device and the lock are free, and no line is watched any more.
        m_fake->failSwitching(0);
        const int waits = m_fake->waitsBegun();
        auto next = portOn(peer.slavePath());
        QVERIFY(opened(*next));
        QVERIFY(m_fake->watcherWaiting(waits + 1));
        m_fake->setInputs(Lines::Cts);
        QSignalSpy nextCts(next.get(), &SerialPort::ctsChanged);
        QVERIFY(nextCts.wait());
        QCOMPARE(cts.count(), 0);
    }

    void destructionReportsACloseFailureOnStandardError()
    {
        PtyPeer peer;
        auto port = portOn(peer.slavePath());
        QVERIFY(opened(*port));
        m_fake->failSwitching(EIO);
        QTest::ignoreMessage(QtWarningMsg, "Closing the port: Ошибка функции EscapeCommFunction");
        port.reset();
        m_fake->failSwitching(0);
        QVERIFY(opened(*portOn(peer.slavePath())));
    }
};

QTEST_GUILESS_MAIN(tst_SerialPort)
#include "tst_serialport.moc"
