// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortListing.h"
#include "PortName.h"

#include <QList>
#include <QString>

// Which port the tool opens and which it remembers, and the ports there are to
// choose from: what --port, --list-ports and the remembered port need of the
// ports beneath the link. Opens nothing.
namespace PortChoice {

// The serial ports the system lists now (PortListing).
[[nodiscard]] QList<PortListing::Port> available();
// --list-ports: a line for each port, or "No serial ports found.".
[[nodiscard]] QString listing();

// The port a start opens when none is given or remembered (PortName::defaultName).
[[nodiscard]] QString defaultName();

// A pseudo-terminal, as named or as the device a link there leads to: never
// remembered, whatever the system lists, and never opened as remembered.
[[nodiscard]] bool leadsToPseudoTerminal(const QString &portName);

// What to remember for portName: the stable name of its device in stableFolder
// where there is one, else the device's path as ports lists it; empty for a
// pseudo-terminal (its name is handed to other programs' terminals once it
// closes) and for anything ports lacks. A port on the network (tcp://,
// rfc2217://) as its address written out again.
[[nodiscard]] QString worthRemembering(const QString &portName, const QList<PortListing::Port> &ports,
                                       const QString &stableFolder = PortName::stableNameFolder());

// The port a start opens: the one given, else the remembered one unless it
// leads to a pseudo-terminal (someone's terminal by now), else defaultName().
[[nodiscard]] QString toOpen(const QString &given, const QString &remembered);

} // namespace PortChoice
