#include "DeviceControl.h"

namespace {

std::shared_ptr<DeviceControl> &replacement()
{
    static std::shared_ptr<DeviceControl> current;
    return current;
}

} // namespace

std::shared_ptr<DeviceControl> DeviceControl::current()
{
    if (replacement())
        return replacement();
    return system();
}

void DeviceControl::setReplacement(std::shared_ptr<DeviceControl> control)
{
    replacement() = std::move(control);
}
