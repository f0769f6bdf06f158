// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandLineParse.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

// The one way a benchmark reads its command line, as the project's programs
// read theirs: Qt's parser with -h and --help, which print the help on
// standard output; misuse prints "<program>: <reason>" and the usage line on
// standard error and ends with status 2.
namespace BenchCommandLine {

[[noreturn]] inline void misuse(const QCommandLineParser &options, const QString &reason)
{
    std::fprintf(stderr, "%s: %s\n%s\n",
                 qPrintable(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
                 qPrintable(reason), qPrintable(options.helpText().section(QLatin1Char('\n'), 0, 0)));
    std::exit(2);
}

// Reads the application's arguments into options, which hold the benchmark's
// own; positional: how many arguments besides options it takes, -1 for any
// number. Returns only when they are right and no help was asked for.
inline void parse(QCommandLineParser &options, int positional = 0)
{
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    options.addOption(help);
    if (const QString reason = parseCommandLine(options, QCoreApplication::arguments().mid(1), positional);
        !reason.isEmpty())
        misuse(options, reason);
    if (options.isSet(help)) {
        std::fputs(qPrintable(options.helpText()), stdout);
        std::exit(0);
    }
}

} // namespace BenchCommandLine
