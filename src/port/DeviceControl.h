// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QSerialPort;

// The device-control calls beneath SerialPort: switching and reading the modem
// lines, watching them from the watcher thread, telling a device the user may not
// open from one that is held, holding a device for one port alone, and the
// driver's low-latency flag. They sit behind this seam because a pseudo-terminal
// has no modem lines and no such flag: tests replace it to play a device that has
// them.
//
// Switching and reading the lines on the main thread go through Qt's serial port,
// which has them. What Qt lacks is ours: waiting for a line change, the change
// counters, and a look at the lines from the watcher thread, where Qt's port,
// which belongs to the main thread, may not be called.
//
// Every call returns 0 or the system's error number (errno values on every
// platform); ENOTTY means the device has no such function.
class DeviceControl
{
public:
    // What QSerialPort::handle() gives: a descriptor on Unix, a HANDLE on Windows.
#ifdef Q_OS_WIN
    using Handle = void *;
#else
    using Handle = int;
#endif

    // Modem lines as bits of our own, whatever the platform calls them.
    enum Line : int
    {
        Dtr = 0x01, // outputs
        Rts = 0x02,
        Cts = 0x10, // inputs
        Dsr = 0x20,
        Ring = 0x40,
        Dcd = 0x80, // carrier detect, the RLSD line
    };
    static constexpr int InputLines = Cts | Dsr | Ring | Dcd;

    // How many times each input line has changed since the device was opened.
    struct Counters
    {
        quint64 cts = 0;
        quint64 dsr = 0;
        quint64 ring = 0;
        quint64 dcd = 0;
    };

    // The watcher thread's calls on one open device. Made on the main thread,
    // then used by the watcher thread alone, except interrupt().
    class LineWatch
    {
    public:
        virtual ~LineWatch() = default;
        virtual int lines(int &lines) = 0;            // TIOCMGET
        virtual int counters(Counters &counters) = 0; // TIOCGICOUNT
        // Blocks until one of lines changes (TIOCMIWAIT). Returns 0; EINTR once
        // interrupt() has been called; ENOTTY or EINVAL when the driver cannot
        // wait; or another system error (EIO: the device hung up or vanished).
        virtual int wait(int lines) = 0;
        // Any thread: the wait in progress, and every later one, returns EINTR at once.
        virtual void interrupt() = 0;
    };

    // A hold on a device for one port alone, from before the port opens until
    // it is released; see claim().
    class Claim
    {
    public:
        virtual ~Claim() = default;
    };

    virtual ~DeviceControl() = default;

    // Main thread, on the open port; Qt's pinoutSignals, setDataTerminalReady
    // and setRequestToSend unless replaced.
    virtual int modemLines(QSerialPort &port, int &lines);
    virtual int switchLines(QSerialPort &port, int lines, bool on);
    // Never null.
    [[nodiscard]] virtual std::unique_ptr<LineWatch> lineWatch(Handle device) = 0;
    // True when the user has no right to read and write the device (EACCES), as
    // opposed to its being held by another program.
    [[nodiscard]] virtual bool accessDenied(const QByteArray &devicePath) = 0;
    // Before the port opens: takes the device that devicePath leads to for this
    // port alone, whatever name another opener used for it. EBUSY when another
    // open of it already has it: one that holds it exclusively (TIOCGEXCL: Qt's
    // own ports and most terminal programs ask for that, and root is not kept out
    // by it) or one that has claimed it (an advisory lock on the device itself,
    // flock, as another of ours or picocom takes). The hold lasts as long as
    // claim. Any other error, a device that cannot be opened, leaves claim empty;
    // opening the port then says what is wrong. Something that is no device is
    // left unclaimed too.
    [[nodiscard]] virtual int claim(const QByteArray &devicePath, std::unique_ptr<Claim> &claim) = 0;
    // The driver's low-latency flag (Linux's ASYNC_LOW_LATENCY, through
    // TIOCGSERIAL and TIOCSSERIAL): USB adapters hand received bytes on at once
    // with it instead of after a latency timer. ENOTTY or EINVAL where the
    // driver does not have it (a pseudo-terminal), EPERM where it refuses.
    [[nodiscard]] virtual int lowLatency(Handle device, bool &on) = 0;
    [[nodiscard]] virtual int setLowLatency(Handle device, bool on) = 0;

    // The calls SerialPort uses: the system's unless a test has replaced them.
    [[nodiscard]] static std::shared_ptr<DeviceControl> current();
    // Tests: plays a device through replacement until called with nullptr. A port
    // keeps the calls it opened with until it closes.
    static void setReplacement(std::shared_ptr<DeviceControl> replacement);
    [[nodiscard]] static std::shared_ptr<DeviceControl> system();
};
