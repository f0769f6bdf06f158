// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SensorPort.h"

#include <QString>

#include <memory>

// Where a port is made from the name the operator gives: the one place that
// knows which kinds of port there are. tcp://HOST:PORT and rfc2217://HOST:PORT
// are network ports (NetworkPort); every other name is a serial device's
// (SerialPort; PortName says which device it denotes).
namespace PortFactory {

// The port portName names, not yet open; never null.
[[nodiscard]] std::unique_ptr<SensorPort> create(const QString &portName);

} // namespace PortFactory
