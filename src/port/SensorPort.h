// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortError.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

// The port the sensor's line comes through, whatever carries it: a serial device
// (SerialPort) or a port of another kind beside it. The link owns one, made from
// the name the operator gives (PortFactory), and uses it through this interface
// alone.
//
// Main thread only, the signals included. Its events are signals, raised one at a
// time: none while a slot of another (or the same) one is still running, even
// when that slot runs a nested event loop (a modal box); what arrives meanwhile
// is raised once it has returned. Within one report received data comes first,
// then CTS, DSR, RLSD. Failures are values (PortError), never exceptions, and a
// slot connected to these signals must throw none.
class SensorPort : public QObject
{
    Q_OBJECT

public:
    // The modem input lines, as bits of readModemLines.
    enum ModemLine : int
    {
        Cts = 0x01,
        Dsr = 0x02,
        Ring = 0x04,
        Rlsd = 0x08,
    };

    explicit SensorPort(QObject *parent = nullptr) : QObject(parent) {}

    // The name as the operator gave it ("COM1", "ttyUSB0", a path).
    [[nodiscard]] virtual QString portName() const = 0;
    // What the name leads to, for the operator's messages: a device's path.
    [[nodiscard]] virtual QString devicePath() const = 0;

    // Opens the port and sets the line up: the sensor's line settings
    // (SensorLine), no flow control of any kind, DTR and RTS switched on. Then
    // events are raised. Nothing is done, and nothing fails, when it is open.
    //
    // A port that opens in the background (a network port: looking its name up
    // and connecting must not hold the event loop up) only starts here: open()
    // returns no failure, isOpening() is true, and opened() or openFailed()
    // follows once, as an event. Nothing is done when it is opening already.
    [[nodiscard]] virtual PortError open() = 0;
    // True from a successful open until close, or until the link is lost.
    [[nodiscard]] virtual bool isOpen() const = 0;
    // True from open() until opened() or openFailed() for a port that opens in
    // the background; always false for one that does not.
    [[nodiscard]] virtual bool isOpening() const { return false; }
    // Whether the port carries modem lines at all: a raw network stream has
    // none (a pseudo-terminal has none either, but stands for a device that has).
    [[nodiscard]] virtual bool hasModemLines() const { return true; }
    // Copies up to maxSize received bytes into data and returns how many; -1
    // when receiving failed, which loses the link (linkLost follows).
    virtual qint64 read(char *data, qint64 maxSize) = 0;
    // Bytes received and not yet read.
    [[nodiscard]] virtual qint64 bytesWaiting() const = 0;
    // Sends bytes in order as one write, after those of earlier writes, without
    // waiting for the line: what the line has not taken by the write's time-out
    // is dropped, which is no failure (writesDropped tells of it).
    [[nodiscard]] virtual PortError write(QByteArrayView bytes) = 0;
    // Switch an output line.
    [[nodiscard]] virtual PortError setRequestToSend(bool on) = 0;
    [[nodiscard]] virtual PortError setDataTerminalReady(bool on) = 0;
    // The input lines now, as ModemLine bits; 0 where the port has none.
    [[nodiscard]] virtual PortError readModemLines(int &lines) = 0;
    // Drops DTR and RTS, discards what waits, stops the events and releases the
    // port, all of it even when a step fails; returns the first failure. Does
    // nothing when the port is not open.
    virtual PortError close() = 0;

    // Watches for a port that is missing or was lost to come back: mayBeBack
    // tells when it may be there, and the owner opens it. False, with nothing
    // watched, for a port that is never waited for.
    virtual bool watchForReturn() = 0;
    virtual void stopWatching() = 0;
    [[nodiscard]] virtual bool watchingForReturn() const = 0;

signals:
    // Bytes were received: count of them (at least 1) are waiting; the rest, if
    // any, come with a later event. Received bytes nobody takes are dropped.
    void received(int count);
    // A line changed; on is its level read when the event is raised.
    void ctsChanged(bool on);
    void dsrChanged(bool on);
    void rlsdChanged(bool on);
    // Raised once when the link is lost: receiving failed, or the device hung
    // up or vanished. The port is closed by then; error says why.
    void linkLost(const PortError &error);
    // The line took a write's bytes too late, or had no room for them: they are
    // being dropped. Once a stall, until writesTakenAgain.
    void writesDropped();
    // After writesDropped: the line has taken a whole write again.
    void writesTakenAgain();
    // While watching for its return: the port may be there again.
    void mayBeBack();
    // A port that opens in the background has opened (isOpen), or has not.
    void opened();
    void openFailed(const PortError &error);
};
