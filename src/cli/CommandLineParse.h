// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The start every program of the project makes on its command line: Qt's
// parser over the arguments, then a word on what was misused. The caller
// decides what misuse does (the tool and the simulator return it as their
// action, a benchmark exits).
//
// arguments: without the program's name. positional: how many arguments
// besides options the program takes, -1 for any number. Returns the reason for
// misuse (an unknown option, an option without its value, a stray argument or
// too few of them), or an empty string when the arguments are right.
[[nodiscard]] inline QString parseCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                                              int positional = 0)
{
    // The first entry is the program's, whatever it is called.
    if (!parser.parse(QStringList{QString()} + arguments))
        return parser.errorText();
    const QStringList given = parser.positionalArguments();
    if (positional < 0 || given.size() == positional)
        return {};
    if (given.size() > positional)
        return QStringLiteral("unexpected argument %1").arg(given.at(positional));
    return QStringLiteral("%1 arguments are needed").arg(positional);
}
