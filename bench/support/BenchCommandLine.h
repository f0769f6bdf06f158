// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandLineParse.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <utility>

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

// The parts of a benchmark: sets of rows measured together, which --only PART
// runs alone (scripts/bench --only), and --parts lists, one a line. Made with
// the options before parse(), read after it.
class Parts
{
public:
    Parts(QCommandLineParser &options, QStringList names)
        : m_names(std::move(names)),
          m_only(
              QStringLiteral("only"),
              QStringLiteral("Runs one part of the benchmark: %1.").arg(m_names.join(QStringLiteral(", "))),
              QStringLiteral("part")),
          m_list(QStringLiteral("parts"), QStringLiteral("Lists the parts, one a line, and ends."))
    {
        options.addOption(m_only);
        options.addOption(m_list);
    }

    // After parse(): ends the program for --parts, or for a part it lacks.
    void read(const QCommandLineParser &options)
    {
        if (options.isSet(m_list)) {
            for (const QString &name : m_names)
                std::printf("%s\n", qPrintable(name));
            std::exit(0);
        }
        m_chosen = options.value(m_only);
        if (!m_chosen.isEmpty() && !m_names.contains(m_chosen))
            misuse(
                options,
                QStringLiteral("no part %1: there are %2").arg(m_chosen, m_names.join(QStringLiteral(", "))));
    }

    // Whether part name runs: every part does unless --only names another.
    [[nodiscard]] bool runs(const QString &name) const { return m_chosen.isEmpty() || m_chosen == name; }

private:
    QStringList m_names;
    QCommandLineOption m_only;
    QCommandLineOption m_list;
    QString m_chosen;
};

} // namespace BenchCommandLine
