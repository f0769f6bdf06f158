#include "DeviceControl.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

namespace {

int toTiocm(int lines)
{
    int bits = 0;
    if (lines & DeviceControl::Dtr)
        bits |= TIOCM_DTR;
    if (lines & DeviceControl::Rts)
        bits |= TIOCM_RTS;
    if (lines & DeviceControl::Cts)
        bits |= TIOCM_CTS;
    if (lines & DeviceControl::Dsr)
        bits |= TIOCM_DSR;
    if (lines & DeviceControl::Ring)
        bits |= TIOCM_RNG;
    if (lines & DeviceControl::Dcd)
        bits |= TIOCM_CAR;
    return bits;
}

int fromTiocm(int bits)
{
    int lines = 0;
    if (bits & TIOCM_DTR)
        lines |= DeviceControl::Dtr;
    if (bits & TIOCM_RTS)
        lines |= DeviceControl::Rts;
    if (bits & TIOCM_CTS)
        lines |= DeviceControl::Cts;
    if (bits & TIOCM_DSR)
        lines |= DeviceControl::Dsr;
    if (bits & TIOCM_RNG)
        lines |= DeviceControl::Ring;
    if (bits & TIOCM_CAR)
        lines |= DeviceControl::Dcd;
    return lines;
}

int result(int returned)
{
    return returned == -1 ? errno : 0;
}

// Sent to the waiting thread to break its TIOCMIWAIT: closing the descriptor does
// not wake a blocked ioctl, a signal does. The handler does nothing; installed
// without SA_RESTART, the ioctl returns EINTR.
constexpr int WakeSignal = SIGUSR2;

void wake(int) {}

void installWakeHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_handler = wake;
        sigemptyset(&action.sa_mask);
        ::sigaction(WakeSignal, &action, nullptr);
    });
}

// Waits on a descriptor of its own, a duplicate of the device's. interrupt()
// turns that duplicate into /dev/null before it signals the thread: a wait that
// starts after that returns at once (ENOTTY) instead of missing the signal, and a
// wait already in the kernel is woken by the signal.
class SystemLineWait final : public DeviceControl::LineWait
{
public:
    SystemLineWait(int descriptor, int null) : m_descriptor(descriptor), m_null(null) {}
    ~SystemLineWait() override
    {
        ::close(m_descriptor);
        ::close(m_null);
    }

    int wait(int lines) override
    {
        if (!m_threadKnown.load()) {
            m_thread = ::pthread_self();
            m_threadKnown.store(true);
        }
        if (m_interrupted.load())
            return EINTR;
#ifdef TIOCMIWAIT
        const int error =
            result(::ioctl(m_descriptor, TIOCMIWAIT, static_cast<unsigned long>(toTiocm(lines))));
#else
        Q_UNUSED(lines);
        const int error = ENOTTY;
#endif
        return m_interrupted.load() ? EINTR : error;
    }

    void interrupt() override
    {
        m_interrupted.store(true);
#ifdef Q_OS_LINUX
        ::dup3(m_null, m_descriptor, O_CLOEXEC);
#else
        ::dup2(m_null, m_descriptor);
#endif
        if (m_threadKnown.load())
            ::pthread_kill(m_thread, WakeSignal);
    }

private:
    int m_descriptor = -1;
    int m_null = -1;
    pthread_t m_thread = {};
    std::atomic<bool> m_threadKnown{false};
    std::atomic<bool> m_interrupted{false};
};

class SystemDeviceControl final : public DeviceControl
{
public:
    int modemLines(Handle device, int &lines) override
    {
        int bits = 0;
        const int error = result(::ioctl(device, TIOCMGET, &bits));
        lines = error ? 0 : fromTiocm(bits);
        return error;
    }

    int switchLines(Handle device, int lines, bool on) override
    {
        const int bits = toTiocm(lines);
        return result(::ioctl(device, on ? TIOCMBIS : TIOCMBIC, &bits));
    }

    int lineCounters(Handle device, Counters &counters) override
    {
#ifdef TIOCGICOUNT
        struct serial_icounter_struct count = {};
        const int error = result(::ioctl(device, TIOCGICOUNT, &count));
        counters = {quint64(unsigned(count.cts)), quint64(unsigned(count.dsr)), quint64(unsigned(count.rng)),
                    quint64(unsigned(count.dcd))};
        return error;
#else
        Q_UNUSED(device);
        counters = {};
        return ENOTTY;
#endif
    }

    std::unique_ptr<LineWait> lineWait(Handle device) override
    {
        installWakeHandler();
        const int descriptor = ::fcntl(device, F_DUPFD_CLOEXEC, 0);
        if (descriptor == -1)
            return nullptr;
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null == -1) {
            ::close(descriptor);
            return nullptr;
        }
        return std::make_unique<SystemLineWait>(descriptor, null);
    }

    bool accessDenied(const QByteArray &devicePath) override
    {
        // The effective user's rights, as open() checks them.
        return ::faccessat(AT_FDCWD, devicePath.constData(), R_OK | W_OK, AT_EACCESS) == -1 &&
               errno == EACCES;
    }
};

} // namespace

std::shared_ptr<DeviceControl> DeviceControl::system()
{
    static const auto control = std::make_shared<SystemDeviceControl>();
    return control;
}
