#include "CommandLine.h"

#include <utility>

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    const std::pair<QString, QString CommandLine::*> valued[] = {
        {QStringLiteral("--port"), &CommandLine::port},
    };
    const std::pair<QLatin1String, Action> actions[] = {
        {QLatin1String("--help"), Action::Help},
        {QLatin1String("--version"), Action::Version},
        {QLatin1String("--list-ports"), Action::ListPorts},
    };
    const CommandLine misuse{Action::Misuse, {}};
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        bool known = false;
        for (const auto &[name, action] : actions) {
            if (argument == name)
                return {action, {}};
        }
        for (const auto &[option, field] : valued) {
            QString value;
            if (argument == option) {
                if (++i == arguments.size())
                    return misuse;
                value = arguments.at(i);
            } else if (argument.startsWith(option + QLatin1Char('='))) {
                value = argument.mid(option.size() + 1);
            } else {
                continue;
            }
            if (value.isEmpty())
                return misuse;
            line.*field = value;
            known = true;
            break;
        }
        if (!known)
            return misuse;
    }
    return line;
}

QString CommandLine::usage(const QString &program)
{
    return QStringLiteral("Usage: %1 [--port NAME] [--list-ports] [--help] [--version]\n").arg(program);
}

QString CommandLine::help(const QString &program)
{
    return usage(program) +
           QStringLiteral("Shows the attitude of a coordinate sensor on a serial port.\n"
                          "\n"
                          "  --port NAME   the sensor's serial port, COM1 when not given. On Linux\n"
                          "                COMn is /dev/ttyS(n-1), a bare name is looked for in /dev\n"
                          "                (ttyUSB0 is /dev/ttyUSB0) and a path is used as it is.\n"
                          "  --list-ports  lists the serial ports the system knows, and exits\n"
                          "  --help        shows this help\n"
                          "  --version     shows the version\n");
}
