// SPDX-License-Identifier: GPL-3.0-or-later
#include "TBComPort.h"
#include "TBComPort_p.h"

TBComPort::Platform::Platform(TBComPort &owner) : port(owner) {}

TBComPort::Platform::~Platform()
{
    closing();
}

void TBComPort::Platform::opened(QSerialPort &open)
{
    serial = &open;
    written = QObject::connect(&open, &QSerialPort::bytesWritten, &port,
                               [this] { port.m_writeRefused |= !port.writePending(); });
}

void TBComPort::Platform::closing()
{
    QObject::disconnect(written);
    serial = nullptr;
}

// Qt writes in the background on Windows: one write at a time is handed to it,
// so that one that runs out of time can be taken back from its buffer whole.
qint64 TBComPort::Platform::handOver(const char *data, qint64 count)
{
    if (serial->bytesToWrite() > 0)
        return 0;
    return serial->write(data, count) == count ? count : -1;
}

// Qt says when it has written: nothing else to watch.
void TBComPort::Platform::watchRoom(bool) {}

void TBComPort::Platform::dropHandedOver()
{
    if (serial && serial->bytesToWrite() > 0)
        serial->clear(QSerialPort::Output);
}

// Qt reads on Windows as bytes arrive, without a notice to go stale.
bool TBComPort::Platform::inputWaiting() const
{
    return false;
}

// Device names ("COM3", "\\.\COM10") are not files: the system's own answer to
// opening one is all there is.
TBComPort::DeviceKind TBComPort::Platform::deviceKind(const QString &)
{
    return DeviceKind::Unknown;
}
