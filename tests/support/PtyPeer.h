// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The far end of a pseudo-terminal made for one test or benchmark: the port under
// test opens slavePath(), by name as it would a device (in this process or in the
// tool's own), and the test plays the device on the master side. Never a terminal
// of the machine. Nothing holds the port's side but the port, unless asked
// (holdPortSide): its closing shows (portClosed). The port sets the line up (raw)
// when it opens: bytes are sent once it is open.
class PtyPeer
{
public:
    PtyPeer()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (m_master == -1 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
            ::ptsname_r(m_master, name, sizeof name) != 0) {
            hangUp();
            return;
        }
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_slavePath = QString::fromLocal8Bit(name);
    }
    ~PtyPeer() { hangUp(); }
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    [[nodiscard]] bool isValid() const { return m_master != -1; }
    [[nodiscard]] QString slavePath() const { return m_slavePath; }
    [[nodiscard]] int master() const { return m_master; }
    // Whether the port's side is set up raw, as the tool sets up the ports it
    // opens: one that no port opened is not.
    [[nodiscard]] bool isRaw() const
    {
        termios settings = {};
        return ::tcgetattr(m_master, &settings) == 0 && !(settings.c_lflag & ICANON);
    }

    // Collects what the port sends from now on, as the event loop runs. Start it
    // once the port is open: a master reads nothing but errors before.
    void startReading()
    {
        m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { drain(); });
    }
    [[nodiscard]] QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    // True once the port's side has been closed.
    [[nodiscard]] bool portClosed() const { return m_portClosed; }

    // Writes all of bytes; while the line is full, waits for the port's reader (in
    // another thread or process: the event loop does not run) up to timeout ms.
    bool send(const QByteArray &bytes, int timeout = 10000)
    {
        const QDeadlineTimer deadline(timeout);
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + sent, size_t(bytes.size() - sent));
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n == -1 && errno == EINTR)
                continue;
            if (!(n == -1 && errno == EAGAIN) || deadline.hasExpired())
                return false;
            pollfd ready = {m_master, POLLOUT, 0};
            (void)::poll(&ready, 1, int(qMin<qint64>(100, deadline.remainingTime())));
        }
        return true;
    }

    // Opens the port's side too, before the port does and for as long as this
    // lives, so that waitingAtPort() can look at it: Qt opens a port exclusively.
    // The port's closing no longer shows then. raw sets the line up at once as
    // the port will, so that bytes sent before the port opens wait there whole.
    bool holdPortSide(bool raw = false)
    {
        if (m_held == -1)
            m_held = ::open(QFile::encodeName(m_slavePath).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_held == -1 || !raw)
            return m_held != -1;
        termios settings{};
        if (::tcgetattr(m_held, &settings) != 0)
            return false;
        ::cfmakeraw(&settings);
        return ::tcsetattr(m_held, TCSANOW, &settings) == 0;
    }
    // Bytes that have crossed the line and wait at the port's side to be read
    // (the queue is the terminal's, whichever of its descriptors asks); -1
    // without holdPortSide().
    [[nodiscard]] int waitingAtPort() const
    {
        int waiting = -1;
        return m_held != -1 && ::ioctl(m_held, FIONREAD, &waiting) == 0 ? waiting : -1;
    }

    // The device goes away: the port's side is hung up.
    void hangUp()
    {
        m_notifier.reset();
        if (m_master != -1)
            ::close(m_master);
        m_master = -1;
        if (m_held != -1)
            ::close(m_held);
        m_held = -1;
    }

private:
    void drain()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                m_received.append(buffer, n);
                continue;
            }
            if (n == -1 && (errno == EAGAIN || errno == EINTR))
                return;
            // EIO: no one holds the port's side any more.
            m_portClosed = true;
            m_notifier->setEnabled(false);
            return;
        }
    }

    int m_master = -1;
    int m_held = -1; // the port's side, when held
    QString m_slavePath;
    QByteArray m_received;
    bool m_portClosed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
