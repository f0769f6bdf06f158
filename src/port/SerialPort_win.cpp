// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialPort.h"
#include "SerialPort_p.h"

SerialPort::Platform::Platform(SerialPort &owner) : port(owner) {}

SerialPort::Platform::~Platform()
{
    closing();
}

void SerialPort::Platform::opened(QSerialPort &open)
{
    serial = &open;
    written = QObject::connect(&open, &QSerialPort::bytesWritten, &port,
                               [this] { port.m_writeRefused |= !port.writePending(); });
}

void SerialPort::Platform::closing()
{
    QObject::disconnect(written);
    serial = nullptr;
}

// Qt writes in the background on Windows: one write at a time is handed to it,
// so that one that runs out of time can be taken back from its buffer whole.
qint64 SerialPort::Platform::handOver(const char *data, qint64 count)
{
    if (serial->bytesToWrite() > 0)
        return 0;
    return serial->write(data, count) == count ? count : -1;
}

// Qt says when it has written: nothing else to watch.
void SerialPort::Platform::watchRoom(bool) {}

void SerialPort::Platform::dropHandedOver()
{
    if (serial && serial->bytesToWrite() > 0)
        serial->clear(QSerialPort::Output);
}

// Qt reads on Windows as bytes arrive, without a notice to go stale.
bool SerialPort::Platform::inputWaiting() const
{
    return false;
}

// Device names ("COM3", "\\.\COM10") are not files: the system's own answer to
// opening one is all there is.
SerialPort::DeviceKind SerialPort::Platform::deviceKind(const QString &)
{
    return DeviceKind::Unknown;
}
