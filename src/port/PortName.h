#pragma once

#include <QString>

namespace PortName {

// The device a port name denotes on this system. On Linux "COMn" (any case) is
// /dev/ttyS(n-1), a name without a slash is looked for in /dev ("ttyUSB0" is
// /dev/ttyUSB0) and a path is taken as it is. On Windows the name goes to the
// system as it stands. An empty name stays empty.
[[nodiscard]] QString devicePath(const QString &portName);

// The device of the machine's UART number `index` (0 for COM1) on Unix.
[[nodiscard]] QString uartPath(int index);

} // namespace PortName
