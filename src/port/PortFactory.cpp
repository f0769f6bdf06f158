// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortFactory.h"

#include "SerialPort.h"

std::unique_ptr<SensorPort> PortFactory::create(const QString &portName)
{
    return std::make_unique<SerialPort>(portName);
}
