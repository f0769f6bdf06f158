// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A part of the tool's work timed alone on this thread (ProcessCost), with
// system time, as the line paces packets: what it costs the tool beside the
// wait between packets and the event loop's passes, which the tool pays
// whatever it does with a packet.
namespace OwnWork {

// As many packets as the line carries in a few seconds.
constexpr int Seconds = 3;

// The CPU time, in ns, the log of decoded values spends on one packet at the
// line's limit: rows added as the line paces packets, and written out to a new
// file at path as the tool writes them, at least once a second. Only the calls
// into the log are timed, and the event loop's pass in which its timer wrote
// rows out. -1 when there was no file to log to.
[[nodiscard]] double logging(const QString &path);

} // namespace OwnWork
