// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the aircraft and writes the model file and the index tables that the
// tool draws it with:
//
//     modelgen [options] fighter.gl ModelGroups.cpp
//
// --icon        the tool's icon, the aircraft seen from above, as SVG
// --report      what each group holds before and after completion
// --dump        the numbered model as text, in drawing order
// --dump-parts  the mesh as built, hidden faces as group 7, to check that none shows
//
// The outputs depend on nothing but this program: running it again gives the same bytes.
#include "Bookkeeping.h"
#include "CommandLineParse.h"
#include "Fighter.h"
#include "Writer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <exception>
#include <iostream>
#include <string>

namespace {

std::string path(const QString &name)
{
    return QFile::encodeName(name).toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication core(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Builds the aircraft and writes the model file, the index tables the tool draws it "
                       "with and, with --icon, the tool's icon."));
    const QCommandLineOption icon(QStringLiteral("icon"),
                                  QStringLiteral("The tool's icon, the aircraft seen "
                                                 "from above, as SVG."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("What each group holds before and after completion."));
    const QCommandLineOption dump(QStringLiteral("dump"),
                                  QStringLiteral("The numbered model as text, in drawing order."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption dumpParts(
        QStringLiteral("dump-parts"),
        QStringLiteral("The mesh as built, hidden faces as group 7, to check that none shows."),
        QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOptions({icon, report, dump, dumpParts, help});
    parser.addPositionalArgument(QStringLiteral("fighter.gl"), QStringLiteral("The model file to write."));
    parser.addPositionalArgument(QStringLiteral("ModelGroups.cpp"),
                                 QStringLiteral("The index tables to write, as C++."));

    const QString error = parseCommandLine(parser, QCoreApplication::arguments().mid(1), 2);
    if (error.isEmpty() && parser.isSet(help)) {
        std::cout << parser.helpText().toLocal8Bit().constData();
        return 0;
    }
    if (!error.isEmpty()) {
        std::cerr << "modelgen: " << error.toLocal8Bit().constData() << '\n'
                  << parser.helpText().section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData() << '\n';
        return 2;
    }

    try {
        const Fighter fighter = buildFighter();
        if (parser.isSet(dumpParts))
            writePartsDump(path(parser.value(dumpParts)), fighter);
        if (parser.isSet(report))
            describe(fighter, std::cout);
        const ModelTables tables = numberModel(fighter, parser.isSet(report) ? &std::cout : nullptr);
        const std::string problems = checkFigures(tables);
        if (!problems.empty()) {
            std::cerr << "modelgen: the figures are not met:\n" << problems;
            return 1;
        }
        writeModelFile(path(parser.positionalArguments().at(0)), tables);
        writeGroupsSource(path(parser.positionalArguments().at(1)), tables);
        if (parser.isSet(icon))
            writeIcon(path(parser.value(icon)), fighter);
        if (parser.isSet(dump))
            writeDump(path(parser.value(dump)), tables);
    } catch (const std::exception &e) {
        std::cerr << "modelgen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
