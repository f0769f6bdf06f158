// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SerialPort.h"

#ifdef Q_OS_WIN
#include <QMetaObject>
#else
class QSocketNotifier;
#endif

// What SerialPort does differently on each platform, as Qt's own serial port keeps
// it: one private class, its members per platform here, its functions in
// SerialPort_unix.cpp and SerialPort_win.cpp. Main thread only.
struct SerialPort::Platform
{
    explicit Platform(SerialPort &owner);
    ~Platform();

    // What a path names, as far as the system tells without opening it.
    [[nodiscard]] static DeviceKind deviceKind(const QString &path);

    // The port has opened; it is about to be closed.
    void opened(QSerialPort &serial);
    void closing();

    // Hands the line what it takes of count bytes now, without waiting: how many
    // it took, -1 when the device refuses them.
    [[nodiscard]] qint64 handOver(const char *data, qint64 count);
    // While on, the owner's writePending runs when the line may take more.
    void watchRoom(bool on);
    // A write ran out of time: what of it was handed over and has not gone out
    // yet is dropped, where the platform can take it back.
    void dropHandedOver();

    // Received bytes wait in the device that Qt has not read yet.
    [[nodiscard]] bool inputWaiting() const;

    SerialPort &port;
#ifdef Q_OS_WIN
    QSerialPort *serial = nullptr;
    QMetaObject::Connection written;
#else
    int device = -1;     // the port's own descriptor
    int descriptor = -1; // a duplicate, watched for room to write
    QSocketNotifier *room = nullptr;
    // The line said it had room and took nothing (its output is suspended): the
    // next look waits a little rather than spin.
    bool noticed = false;
    bool backingOff = false;
#endif
};
