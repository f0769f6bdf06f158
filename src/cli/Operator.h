// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the tool tells an operator at a terminal: one way for every line the
// entry point and the window write on standard error. The error boxes stay as
// they are; these lines come beside them.
namespace Operator {

// The name each message starts with: the program's file name as the user called
// it. The entry point sets it before it says anything; until then (and in tests)
// it is the application's name.
void setProgram(const QString &name);
[[nodiscard]] QString program();

// Says message on standard error as "<program>: <message>" and a line end.
// Further lines of a message stand as they are given (a list, an example
// command), without a line end after the last. It goes through Qt's message
// handler as a warning, so that tests see it with QTest::ignoreMessage.
void say(const QString &message);

// Most characters of a name (a port, a file) that a message echoes.
inline constexpr int ShownNameLength = 256;

// A name as messages echo it: as it is up to ShownNameLength characters, else
// its first characters and how many were left out, so that a careless or hostile
// name cannot flood the terminal.
[[nodiscard]] QString shown(const QString &name);
[[nodiscard]] QStringList shown(const QStringList &names);

} // namespace Operator
