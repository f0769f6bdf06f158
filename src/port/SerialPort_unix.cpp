// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialPort.h"
#include "SerialPort_p.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// How long a line that said it had room and took nothing is left alone.
constexpr int BackOffMs = 10;
} // namespace

SerialPort::Platform::Platform(SerialPort &owner) : port(owner) {}

SerialPort::Platform::~Platform()
{
    closing();
}

// Written on the descriptor directly rather than through Qt's write buffer, so
// that a write that runs out of time leaves nothing behind in our hands to go out
// later. The room to write is watched on a duplicate, since Qt's port watches the
// descriptor itself.
void SerialPort::Platform::opened(QSerialPort &serial)
{
    device = serial.handle();
    descriptor = ::fcntl(device, F_DUPFD_CLOEXEC, 0);
    // Without one (no descriptor left), a waiting write is tried again when the
    // next one comes or its time is up.
    if (descriptor == -1)
        return;
    room = new QSocketNotifier(descriptor, QSocketNotifier::Write, &port);
    room->setEnabled(false);
    QObject::connect(room, &QSocketNotifier::activated, &port, [this] {
        noticed = true;
        port.m_writeRefused |= !port.writePending();
        noticed = false;
    });
}

void SerialPort::Platform::closing()
{
    delete room;
    room = nullptr;
    if (descriptor != -1)
        ::close(descriptor);
    descriptor = -1;
    device = -1;
    backingOff = false;
}

qint64 SerialPort::Platform::handOver(const char *data, qint64 count)
{
    for (;;) {
        const ssize_t written = ::write(device, data, size_t(count));
        if (written >= 0) {
            // A suspended line (tcflow) still says it has room, and takes nothing.
            backingOff = noticed && written == 0;
            return written;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            backingOff = noticed;
            return 0;
        }
        return -1;
    }
}

void SerialPort::Platform::watchRoom(bool on)
{
    if (!room)
        return;
    if (on && backingOff) {
        room->setEnabled(false);
        QTimer::singleShot(BackOffMs, room, [this] {
            backingOff = false;
            if (room)
                room->setEnabled(true);
        });
        return;
    }
    if (!backingOff)
        room->setEnabled(on);
}

// What the system has taken goes out when the line moves again: it cannot be
// taken back without dropping everything else the line holds.
void SerialPort::Platform::dropHandedOver() {}

bool SerialPort::Platform::inputWaiting() const
{
    pollfd state = {device, POLLIN, 0};
    return device != -1 && ::poll(&state, 1, 0) == 1 && (state.revents & POLLIN);
}

SerialPort::DeviceKind SerialPort::Platform::deviceKind(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return S_ISCHR(status.st_mode) ? DeviceKind::Device : DeviceKind::NoDevice;
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DeviceKind::Missing;
    default:
        return DeviceKind::Unknown;
    }
}
