// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimOptions.h"

#include "CommandLineParse.h"

#include <QCommandLineParser>

#include <cmath>
#include <functional>

namespace {

SimOptions misuse(const QString &error)
{
    SimOptions options;
    options.action = SimOptions::Action::Misuse;
    options.error = error;
    return options;
}

std::optional<double> finiteNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Takes an option's value into options; says what was wrong with it, or nothing.
using Taker = std::function<QString(SimOptions &options, const QString &value)>;

QString path(QString SimOptions::*field, SimOptions &options, const QString &value, const char *needs)
{
    options.*field = value;
    return value.isEmpty() ? QString::fromLatin1(needs) : QString();
}

struct Valued
{
    QCommandLineOption option;
    Taker take;
};

// Every option that takes a value, with its help and what it accepts.
const std::vector<Valued> &valued()
{
    static const std::vector<Valued> options = {
        {{QStringLiteral("port"), QStringLiteral("Play on this existing serial port instead."),
          QStringLiteral("PATH")},
         [](SimOptions &o, const QString &v) {
             return path(&SimOptions::port, o, v, "--port needs the path of a port");
         }},
        {{QStringLiteral("link"),
          QStringLiteral(
              "Make PATH a symbolic link to the port while the line is up, and remove it when the "
              "line goes (at the end, or --hangup-after): the tool given --port PATH sees the port "
              "unplugged, and plugged in again by the next simulator with the same --link. A file at "
              "PATH that is no symbolic link is never replaced."),
          QStringLiteral("PATH")},
         [](SimOptions &o, const QString &v) {
             return path(&SimOptions::link, o, v, "--link needs the path of the link to make");
         }},
        {{QStringLiteral("rate"),
          QStringLiteral("Packets a second, 1 to %1 (default %1, the line's most).").arg(SimOptions::MaxRate),
          QStringLiteral("N")},
         [](SimOptions &o, const QString &v) {
             bool ok = false;
             const qlonglong rate = v.toLongLong(&ok);
             if (!ok || rate < 1)
                 return QStringLiteral("--rate needs a whole number of packets a second, at least 1");
             o.rateCapped = rate > SimOptions::MaxRate;
             o.rate = int(std::min<qlonglong>(rate, SimOptions::MaxRate));
             return QString();
         }},
        {{QStringLiteral("replay"),
          QStringLiteral("Send this file's bytes, as they are, at line pace; a log of decoded values "
                         "(attitude --log FILE): each row's packet at its logged time."),
          QStringLiteral("FILE")},
         [](SimOptions &o, const QString &v) {
             return path(&SimOptions::replay, o, v, "--replay needs the path of a file");
         }},
        {{QStringLiteral("noise"),
          QStringLiteral(
              "Before each packet, with probability P, a few random bytes (never 255, so noise never "
              "forms a packet)."),
          QStringLiteral("P")},
         [](SimOptions &o, const QString &v) {
             const std::optional<double> p = finiteNumber(v);
             if (!p || *p < 0 || *p > 1)
                 return QStringLiteral("--noise needs a probability from 0 to 1");
             o.noise = *p;
             return QString();
         }},
        {{QStringLiteral("hangup-after"),
          QStringLiteral("Close the line S seconds after playing began, and end."), QStringLiteral("S")},
         [](SimOptions &o, const QString &v) {
             const std::optional<double> s = finiteNumber(v);
             if (!s || *s <= 0 || *s > 1e6)
                 return QStringLiteral("--hangup-after needs a number of seconds above 0");
             o.hangUpAfter = *s;
             return QString();
         }},
        {{QStringLiteral("seed"), QStringLiteral("Seed of the random choices, to repeat a run exactly."),
          QStringLiteral("N")},
         [](SimOptions &o, const QString &v) {
             bool ok = false;
             const uint seed = v.toUInt(&ok);
             if (!ok)
                 return QStringLiteral("--seed needs a whole number from 0 to 4294967295");
             o.seed = quint32(seed);
             return QString();
         }},
        {{QStringLiteral("count"), QStringLiteral("Send N packets, then hold the line open until the end."),
          QStringLiteral("N")},
         [](SimOptions &o, const QString &v) {
             bool ok = false;
             const qlonglong count = v.toLongLong(&ok);
             if (!ok || count < 1)
                 return QStringLiteral("--count needs a whole number of packets, at least 1");
             o.count = count;
             return QString();
         }},
        {{QStringLiteral("summary"),
          QStringLiteral("Write what was sent, as JSON, when sending stops and at the end."),
          QStringLiteral("FILE")},
         [](SimOptions &o, const QString &v) {
             return path(&SimOptions::summary, o, v, "--summary needs the path of a file");
         }},
        {{QStringLiteral("record"), QStringLiteral("Write every byte sent to FILE (for a later --replay)."),
          QStringLiteral("FILE")},
         [](SimOptions &o, const QString &v) {
             return path(&SimOptions::record, o, v, "--record needs the path of a file");
         }},
    };
    return options;
}

struct Flag
{
    QCommandLineOption option;
    bool SimOptions::*field;
};

const std::vector<Flag> &flags()
{
    static const std::vector<Flag> options = {
        {{QStringLiteral("split"),
          QStringLiteral("Hand bytes over in random pieces of 1 to 7, cutting packets.")},
         &SimOptions::split},
        {{QStringLiteral("bad-channels"), QStringLiteral("Also send packets for channels 0, 7 and 200.")},
         &SimOptions::badChannels},
        {{QStringLiteral("stall"),
          QStringLiteral("Never read what the tool sends, as a device that has stopped reading: the tool's "
                         "writes stall once the line holds all it can (its commands are not printed).")},
         &SimOptions::stall},
    };
    return options;
}

const QCommandLineOption Help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Shows this help."));
const QCommandLineOption Version(QStringLiteral("version"), QStringLiteral("Shows the version."));

void declare(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Plays a coordinate sensor for attitude: channel packets (255, channel 1 to 6,\n"
                       "value 0 to 254) at the pace of a 9600-baud line, showing a banked turn.\n"
                       "\n"
                       "Without --port it makes a pseudo-terminal, prints its path as the first line\n"
                       "of standard output, and waits until the tool opens it:\n"
                       "  attitude --port PATH\n"
                       "Command packets the tool sends back are printed as \"channel 4 value 200\".\n"
                       "It ends on Ctrl+C and when the tool closes the port."));
    for (const Valued &entry : valued())
        parser.addOption(entry.option);
    for (const Flag &entry : flags())
        parser.addOption(entry.option);
    parser.addOptions({Help, Version});
}

} // namespace

SimOptions SimOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    declare(parser);
    if (const QString reason = parseCommandLine(parser, arguments); !reason.isEmpty())
        return misuse(reason);

    SimOptions options;
    for (const QString &name : parser.optionNames()) {
        if (Help.names().contains(name) || Version.names().contains(name)) {
            options.action = Help.names().contains(name) ? Action::Help : Action::Version;
            return options;
        }
    }
    for (const Flag &entry : flags())
        options.*entry.field = parser.isSet(entry.option);
    for (const Valued &entry : valued()) {
        if (!parser.isSet(entry.option))
            continue;
        if (const QString error = entry.take(options, parser.value(entry.option)); !error.isEmpty())
            return misuse(error);
    }

    if (!options.replay.isEmpty()) {
        if (options.noise > 0)
            return misuse(
                QStringLiteral("--noise cannot be used with --replay: a replay sends the file as it is"));
        if (options.badChannels)
            return misuse(QStringLiteral(
                "--bad-channels cannot be used with --replay: a replay sends the file as it is"));
        if (options.count)
            return misuse(
                QStringLiteral("--count cannot be used with --replay: a replay ends with its file"));
    }
    return options;
}

QString SimOptions::help()
{
    QCommandLineParser parser;
    declare(parser);
    return parser.helpText() +
           QStringLiteral("\nExit status: 0 when it ended normally, 1 on an error, 2 for bad options.\n");
}
