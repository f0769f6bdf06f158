#include "CommandLine.h"

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    const QString portOption = QStringLiteral("--port");
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString port;
        if (argument == portOption) {
            if (++i == arguments.size())
                return {Action::Misuse, {}};
            port = arguments.at(i);
        } else if (argument.startsWith(portOption + QLatin1Char('='))) {
            port = argument.mid(portOption.size() + 1);
        } else if (argument == QLatin1String("--help")) {
            return {Action::Help, {}};
        } else if (argument == QLatin1String("--version")) {
            return {Action::Version, {}};
        } else {
            return {Action::Misuse, {}};
        }
        if (port.isEmpty())
            return {Action::Misuse, {}};
        line.port = port;
    }
    return line;
}

QString CommandLine::usage(const QString &program)
{
    return QStringLiteral("Usage: %1 [--port NAME] [--help] [--version]\n").arg(program);
}

QString CommandLine::help(const QString &program)
{
    return usage(program) +
           QStringLiteral("Shows the attitude of a coordinate sensor on a serial port.\n"
                          "\n"
                          "  --port NAME  the sensor's serial port, COM1 when not given. On Linux\n"
                          "               COMn is /dev/ttyS(n-1), a bare name is looked for in /dev\n"
                          "               (ttyUSB0 is /dev/ttyUSB0) and a path is used as it is.\n"
                          "  --help       shows this help\n"
                          "  --version    shows the version\n");
}
