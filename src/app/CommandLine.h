// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The tool's command line:
//   attitude [--port NAME] [--record FILE] [--log FILE] [--channels] [--model FILE] [--list-ports]
//            [--forget-port] [--help] [--version]
// read with QCommandLineParser: "--port NAME" and "--port=NAME" both work, and
// so for --record, --log and --model; the last one given counts. A port on the
// network (tcp://, rfc2217://) is checked here, before anything opens.
struct CommandLine
{
    enum class Action
    {
        Run,        // start the tool
        Help,       // print the help and exit 0
        Version,    // print the version and exit 0
        ListPorts,  // print the serial ports the system knows and exit 0
        ForgetPort, // forget the remembered port and exit 0
        Misuse,     // say what was wrong and the usage line on standard error, and exit 2
    };

    Action action = Action::Run;
    // The port to open; empty when --port was not given.
    QString port;
    // Where to record what the port receives; empty when --record was not given.
    QString record;
    // Where to log the decoded values; empty when --log was not given.
    QString log;
    // Whether to open the channels window at start.
    bool channels = false;
    // The model file to show in place of the aircraft; empty when --model was not given.
    QString model;
    // What was wrong, for Misuse.
    QString error;

    // arguments: without the program's name. Of --help, --version, --list-ports
    // and --forget-port the first given acts. An unknown option, a stray
    // argument, or an option without its value, is misuse, wherever it stands.
    [[nodiscard]] static CommandLine parse(const QStringList &arguments);
    // The help, as --help prints it; its first line is the usage line. It names
    // the program as QCoreApplication has it (one must exist).
    [[nodiscard]] static QString help();
};
