// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace PortName {

// The port a start opens when none is given or remembered: "COM1", the
// original's stored port (on Linux /dev/ttyS0).
[[nodiscard]] QString defaultName();

// The device a port name denotes on this system. On Linux "COMn" (any case) is
// /dev/ttyS(n-1), a name without a slash is looked for in /dev ("ttyUSB0" is
// /dev/ttyUSB0) and a path is taken as it is. On Windows the name goes to the
// system as it stands. An empty name stays empty.
[[nodiscard]] QString devicePath(const QString &portName);

// Where Linux's udev keeps a stable name for each USB serial adapter, made of its
// maker, model and serial number, that stays the same whichever ttyUSBn or
// ttyACMn the adapter gets.
[[nodiscard]] QString stableNameFolder();

// The name in folder (stableNameFolder() unless a test gives its own) of a link
// to the same device as devicePath; empty when there is none, and on Windows.
[[nodiscard]] QString stableName(const QString &devicePath, const QString &folder = stableNameFolder());

// Whether devicePath itself (not what a link there points to) is a
// pseudo-terminal's name. Such a name is handed to the next program that asks
// for a terminal once its own has closed: the tool neither remembers one nor
// waits for one to come back, lest it open someone's terminal.
[[nodiscard]] bool isPseudoTerminal(const QString &devicePath);

} // namespace PortName
