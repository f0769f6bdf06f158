// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SensorLink.h"
#include "SerialPort.h"

// The serial port a link owns, for the tests and benchmarks that look past the
// link: its own events, or its device's descriptor. Null when the link's port
// is of another kind.
[[nodiscard]] inline SerialPort *serialPortOf(const SensorLink &link)
{
    return link.findChild<SerialPort *>();
}
