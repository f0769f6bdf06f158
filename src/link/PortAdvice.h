// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortError.h"
#include "PortHolders.h"
#include "PortListing.h"

#include <QList>
#include <QString>

// What the tool says on standard error about its port, for an operator at a
// terminal: why the port could not be had, in plain words, which ports exist and
// how to pick one. The error boxes stay as they are; these lines come beside them.
// Each text is one message for Operator::say, which puts the program's name in
// front and a line end after; its further lines stand as given, without a line
// end after the last.
namespace PortAdvice {

// What happens next with a port that could not be had.
enum class Next
{
    Wait,        // the tool waits for it and opens it by itself
    GiveUp,      // the tool goes on without it
    NeverWaitPty // a pseudo-terminal's name: the tool will not wait for it
};

// Why, in plain words, without the port's name: "there is no such device".
[[nodiscard]] QString because(PortError::Kind reason);
// The same for a port on the network (tcp://, rfc2217://), whose failures are
// a local port's kinds with other causes.
[[nodiscard]] QString becauseOnTheNetwork(PortError::Kind reason);

// The port could not be opened at start-up. For a busy port, holders says who
// holds it (PortError::holders) and ports gives its USB ids for a udev rule. A
// port on the network gets its own words and no serial ports to pick from.
[[nodiscard]] QString openFailed(const QString &portName, const QString &devicePath, PortError::Kind reason,
                                 Next next, const QList<PortListing::Port> &ports,
                                 const PortHolders::Scan &holders = {});
// The link was lost while the tool ran; message is the one the error box shows.
[[nodiscard]] QString lost(const QString &devicePath, const QString &message, Next next);
// The port opened again by itself.
[[nodiscard]] QString back(const QString &devicePath);
// The port showed up again and would not open; the tool goes on waiting.
[[nodiscard]] QString stillUnavailable(const QString &devicePath, PortError::Kind reason,
                                       const PortHolders::Scan &holders = {},
                                       const QList<PortListing::Port> &ports = {});
// The port's line takes no commands: they are being dropped (once a stall).
[[nodiscard]] QString commandsDropped(const QString &devicePath);
// After that: the line takes them again.
[[nodiscard]] QString commandsTakenAgain(const QString &devicePath);
// Who holds a busy port, as far as the system showed it; where that is (or may
// be) ModemManager, the udev rule that makes it leave the adapter alone, with the
// adapter's USB ids from ports. Lines that follow another message's first, each
// with the program's name in front and none with a line end after; empty when
// nothing was looked at.
[[nodiscard]] QString heldBy(const QString &devicePath, const PortHolders::Scan &holders,
                             const QList<PortListing::Port> &ports);

} // namespace PortAdvice
