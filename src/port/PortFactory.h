// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SensorPort.h"

#include <QString>

#include <memory>

// Where a port is made from the name the operator gives: the one place that
// knows which kinds of port there are. Every name is a serial device's today
// (PortName says which device it denotes); a port of another kind, a network
// port for one, is told by its name here and made beside SerialPort.
namespace PortFactory {

// The port portName names, not yet open; never null.
[[nodiscard]] std::unique_ptr<SensorPort> create(const QString &portName);

} // namespace PortFactory
