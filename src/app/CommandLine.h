#pragma once

#include <QString>
#include <QStringList>

// The tool's command line:
//   attitude [--port NAME] [--list-ports] [--forget-port] [--help] [--version]
struct CommandLine
{
    enum class Action
    {
        Run,        // start the tool
        Help,       // print the help and exit 0
        Version,    // print the version and exit 0
        ListPorts,  // print the serial ports the system knows and exit 0
        ForgetPort, // forget the remembered port and exit 0
        Misuse,     // print the usage line to standard error and exit 2
    };

    Action action = Action::Run;
    // The port to open; empty when --port was not given.
    QString port;

    // arguments: without the program's name. "--port NAME" and "--port=NAME" both
    // work; the last one given counts. --help, --version, --list-ports and
    // --forget-port act at once, whatever follows them. Anything else, or a port without a name, is misuse.
    [[nodiscard]] static CommandLine parse(const QStringList &arguments);
    [[nodiscard]] static QString usage(const QString &program);
    [[nodiscard]] static QString help(const QString &program);
};
