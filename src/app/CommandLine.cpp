// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "CommandLineParse.h"
#include "NetworkAddress.h"
#include "PortChoice.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <utility>

namespace {

// Turns the argument list into a CommandLine value and builds the help text. The options are
// constants shared by both jobs: declare hands the same set to a fresh parser each time, so what
// parse accepts is what help lists. Parsing goes in stages that each may end it: the syntax check,
// then the options that replace a normal run, then the options with values, then the form of a
// network port. Nothing is opened or printed here; the caller acts on the returned action, and on
// the error text for Misuse.
const QCommandLineOption
    Port(QStringLiteral("port"),
         QStringLiteral("The sensor's serial port. On Linux COMn is /dev/ttyS(n-1), a bare "
                        "name is looked for in /dev (ttyUSB0 is /dev/ttyUSB0) and a path is "
                        "used as it is; tcp://HOST:PORT is a port served on the network as a "
                        "raw stream (ser2net's tcp), rfc2217://HOST:PORT one served by Telnet "
                        "with its line settings and modem lines (RFC 2217). A port that opens "
                        "is remembered for the next start without --port, a USB adapter under "
                        "its stable name in /dev/serial/by-id; pseudo-terminals never are. "
                        "Without --port and without a remembered port: %1.")
             .arg(PortChoice::defaultName()),
         QStringLiteral("NAME"));
const QCommandLineOption
    Record(QStringLiteral("record"),
           QStringLiteral("Writes every byte the port receives to FILE, a new file (one "
                          "that exists is never replaced), for attitude-sim --replay FILE."),
           QStringLiteral("FILE"));
const QCommandLineOption
    Log(QStringLiteral("log"),
        QStringLiteral("Writes the decoded values to FILE, a new file (one that exists is never "
                       "replaced): a CSV row for every packet applied, with its time and what the six "
                       "read-outs show, for a spreadsheet or attitude-sim --replay FILE."),
        QStringLiteral("FILE"));
const QCommandLineOption Channels(QStringLiteral("channels"),
                                  QStringLiteral("Opens the channels window: the six read-outs over time."));
const QCommandLineOption
    Model(QStringLiteral("model"),
          QStringLiteral("Shows the model in FILE in place of the aircraft: Wavefront OBJ, STL, "
                         "PLY, glTF 2.0 (.gltf, .glb), 3D Studio (.3ds) or the aircraft's own "
                         "layout (.gl). A model that loads is kept for the next start; \"Default "
                         "model\" in the view's menu goes back to the aircraft."),
          QStringLiteral("FILE"));
const QCommandLineOption ListPorts(QStringLiteral("list-ports"),
                                   QStringLiteral("Lists the serial ports the system knows, and exits."));
const QCommandLineOption ForgetPort(QStringLiteral("forget-port"),
                                    QStringLiteral("Forgets the remembered port, and exits."));
const QCommandLineOption Help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Shows this help."));
const QCommandLineOption Version(QStringLiteral("version"), QStringLiteral("Shows the version."));

void declare(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Shows the attitude of a coordinate sensor on a serial port."));
    // The help lists the options in this order. An option left out here is unknown to the parser,
    // even if a table in parse names it.
    parser.addOptions({Port, Record, Log, Channels, Model, ListPorts, ForgetPort, Help, Version});
}

// Starts from a fresh CommandLine, so values already read, such as a good port before an empty
// --record, don't reach the caller.
CommandLine misuse(const QString &error)
{
    CommandLine line;
    line.action = CommandLine::Action::Misuse;
    line.error = error;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    declare(parser);
    // An empty reason means the arguments were read. This comes first because optionNames, isSet
    // and value answer only after a parse.
    if (const QString reason = parseCommandLine(parser, arguments); !reason.isEmpty())
        return misuse(reason);

    const std::pair<const QCommandLineOption *, Action> actions[] = {
        {&Help, Action::Help},
        {&Version, Action::Version},
        {&ListPorts, Action::ListPorts},
        {&ForgetPort, Action::ForgetPort},
    };
    // optionNames keeps the order of the command line, so the outer loop decides: "--version
    // --help" gives Version, whatever the order of the table. Names such as "port" match no row
    // and are passed over.
    for (const QString &name : parser.optionNames()) {
        for (const auto &[option, action] : actions) {
            // The parser reports the name as typed, so -h and --help have to be matched through
            // all the option's names.
            if (option->names().contains(name)) {
                // Only the action is set: with "--port= --help" the empty port is never looked at
                // and the help is shown.
                CommandLine line;
                line.action = action;
                return line;
            }
        }
    }

    const std::pair<const QCommandLineOption *, QString CommandLine::*> valued[] = {
        {&Port, &CommandLine::port},
        {&Record, &CommandLine::record},
        {&Log, &CommandLine::log},
        {&Model, &CommandLine::model},
    };
    CommandLine line;
    line.channels = parser.isSet(Channels);
    for (const auto &[option, field] : valued) {
        if (!parser.isSet(*option))
            continue;
        line.*field = parser.value(*option);
        // "--port=" parses well but leaves an empty value, which in these fields means not given.
        // The message takes the option's first name after two dashes, as in "--record needs a
        // file", so a short name added later belongs after the long one.
        if ((line.*field).isEmpty())
            return misuse(QStringLiteral("--%1 needs a %2")
                              .arg(option->names().constFirst(), option->valueName().toLower()));
    }
    if (NetworkAddress::isAddress(line.port)) {
        QString why;
        const std::optional<NetworkAddress> address = NetworkAddress::parse(line.port, &why);
        if (address && !address->namesPort())
            why = QCoreApplication::translate(
                "CommandLine", "a port on the network is tcp://HOST:PORT or rfc2217://HOST:PORT");
        // The refusal hangs on why alone, not on address. Both texts go in by one arg call, so a
        // "%2" typed in the port stays as it is.
        if (!why.isEmpty())
            return misuse(QCoreApplication::translate("CommandLine", "--port: %1 (%2)").arg(why, line.port));
    }
    return line;
}

QString CommandLine::help()
{
    QCommandLineParser parser;
    declare(parser);
    // helpText needs the options declared but no arguments parsed.
    return parser.helpText() +
           QStringLiteral("\nThe settings (the remembered port, whether the channels window was open and\n"
                          "where, the model shown, whether the axes are) are kept where the system\n"
                          "keeps each user's: ~/.config/attitude/attitude.conf on Linux.\n");
}
