// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortFactory.h"

#include "NetworkAddress.h"
#include "NetworkPort.h"
#include "SerialPort.h"

std::unique_ptr<SensorPort> PortFactory::create(const QString &portName)
{
    // A name the command line would refuse (it checks first) is no device's
    // either: as a path it leads nowhere, and opens as a missing port.
    if (const std::optional<NetworkAddress> address = NetworkAddress::parse(portName);
        address && address->namesPort())
        return std::make_unique<NetworkPort>(*address, portName);
    return std::make_unique<SerialPort>(portName);
}
