#include "DeviceControl.h"

#include <cerrno>

#include <windows.h>

namespace {

// Windows has no wait for line changes that leaves the serial port's own event
// mask alone, so lineWait() gives none and the watcher samples the lines.
class SystemDeviceControl final : public DeviceControl
{
public:
    int modemLines(Handle device, int &lines) override
    {
        DWORD status = 0;
        lines = 0;
        if (!::GetCommModemStatus(device, &status))
            return EIO;
        if (status & MS_CTS_ON)
            lines |= Cts;
        if (status & MS_DSR_ON)
            lines |= Dsr;
        if (status & MS_RING_ON)
            lines |= Ring;
        if (status & MS_RLSD_ON)
            lines |= Dcd;
        return 0;
    }

    int switchLines(Handle device, int lines, bool on) override
    {
        if ((lines & Dtr) && !::EscapeCommFunction(device, on ? SETDTR : CLRDTR))
            return EIO;
        if ((lines & Rts) && !::EscapeCommFunction(device, on ? SETRTS : CLRRTS))
            return EIO;
        return 0;
    }

    int lineCounters(Handle, Counters &counters) override
    {
        counters = {};
        return ENOTTY;
    }

    std::unique_ptr<LineWait> lineWait(Handle) override { return nullptr; }

    // Windows refuses a held port with "access denied": that is "busy" there.
    bool accessDenied(const QByteArray &) override { return false; }
};

} // namespace

std::shared_ptr<DeviceControl> DeviceControl::system()
{
    static const auto control = std::make_shared<SystemDeviceControl>();
    return control;
}
