// SPDX-License-Identifier: GPL-3.0-or-later
// The channels window and the log of decoded values on the real tool, as its
// own process on attitude-sim at the line's limit: the CPU each adds beside the
// same run without it, in rounds of runs whose order turns; the channels
// window's frames there and while nothing comes; the log's own work timed
// alone, in the same rounds, held to the tool's CPU without it; and the memory
// the kept points take over the longest span at the line's limit. The tool reports the view's frames and the
// channels window's through ATTITUDE_FRAME_LOG; CPU time, context switches and memory come from /proc.
#include "BenchCommandLine.h"
#include "BenchFolder.h"
#include "ChannelHistory.h"
#include "InTurns.h"
#include "OwnWork.h"
#include "PtyPeer.h"
#include "ResultTable.h"
#include "SensorLine.h"
#include "Stats.h"
#include "StreamingTool.h"
#include "ToolProcess.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ratioRow;
using ResultTable::row;

namespace {

constexpr int LineRate = SensorLine::PacketsPerSecond;

// The goals, each written once; doc/benchmarks.md gives where each comes from.
constexpr double OpenOverClosed = 1.4;
constexpr double LoggingOverTool = 0.05;
constexpr double FramesPerRefresh = 1;
using Cost = ToolProcess::Cost;

int failure(const QString &what, const ToolProcess *tool = nullptr)
{
    std::fprintf(stderr, "bench_channels: %s%s\n", qPrintable(what),
                 tool ? qPrintable(QStringLiteral(": ") + tool->otherOutput().join(QLatin1Char('\n'))) : "");
    return 1;
}

// The channels window's frames the tool reported within the stretch.
int channelsFrames(const QStringList &output, const SteadyState::Stretch &stretch)
{
    int frames = 0;
    for (const QString &line : output) {
        if (!line.startsWith(QLatin1String("channels ")))
            continue;
        const qint64 at = line.mid(9).toLongLong();
        frames += at >= stretch.from && at < stretch.to;
    }
    return frames;
}

struct Run
{
    Cost cost;
    int channelsFrames = 0;
    qint64 peakKiB = 0;
};

// The tool on attitude-sim at the line's limit, with extra arguments.
bool streaming(const QString &program, const QString &data, const QStringList &extra, Run &run)
{
    StreamingTool::Run streamed;
    if (!StreamingTool::measure({program, QStringLiteral(ATTITUDE_SIMULATOR), data}, LineRate, extra, streamed)
             .isEmpty())
        return false;
    run.cost = streamed.cost;
    run.channelsFrames = channelsFrames(streamed.output, run.cost.stretch);
    run.peakKiB = streamed.peakResidentKiB;
    return true;
}

// What the kept points hold after the longest span at the line's limit: the
// packets on the six channels in turn, as the sensor sends them, or all on one.
std::size_t keptBytes(bool oneChannel)
{
    ChannelHistory history;
    const qint64 step = ChannelHistory::NanosecondsPerSecond / LineRate;
    const qint64 packets = ChannelHistory::MaxSpan / step;
    for (qint64 i = 0; i < packets; ++i)
        history.add(oneChannel ? 4 : int(1 + i % 6), i * step, quint8(i % 255), qint32(i % 255));
    return history.bytesHeld();
}

// CPU per second as percentages of a core, each with two decimals.
QString percents(const std::vector<double> &cores)
{
    QStringList shown;
    for (const double value : cores)
        shown << QString::number(value * 100.0, 'f', 2);
    return shown.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char *argv[])
{
    // For the simulator's process, and the screen's refresh rate.
    QGuiApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("CPU, frames and memory of the channels window and the log of decoded values."));
    BenchCommandLine::Parts parts(options, {QStringLiteral("channels-idle"), QStringLiteral("channels-cpu"),
                                            QStringLiteral("logging"), QStringLiteral("kept-points")});
    BenchCommandLine::parse(options);
    parts.read(options);
    const QString program = QStringLiteral(ATTITUDE_TOOL);
    const QString data = QStringLiteral(ATTITUDE_DATA_DIR);
    const BenchFolder dir;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double refresh = screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60.0;

    if (parts.runs(QStringLiteral("channels-idle"))) {
        // The port open, nothing coming.
        PtyPeer pty;
        ToolProcess tool;
        if (!pty.isValid() ||
            tool.start(program, {QStringLiteral("--port"), pty.slavePath(), QStringLiteral("--channels")},
                       data) < 0 ||
            tool.waitForFirstFrame(20000) < 0)
            return failure(QStringLiteral("the tool showed no frame"), &tool);
        const Cost idle = tool.settledCost();
        const int idleChannelsFrames = channelsFrames(tool.otherOutput(), idle.stretch);
        ResultTable::part("channels-idle");
        const double idleSeconds = idle.stretch.seconds();
        row(QStringLiteral("Idle %1 s, port open, channels window open: CPU time")
                .arg(idleSeconds, 0, 'f', 0),
            QStringLiteral("%1 s").arg(double(idle.stretch.used.cpu) / 1e9, 0, 'f', 4),
            Goal::exactly(0, " s"), double(idle.stretch.used.cpu));
        row(QStringLiteral("Idle %1 s, channels window open: frames of the view / of the channels window")
                .arg(idleSeconds, 0, 'f', 0),
            QStringLiteral("%1 / %2").arg(idle.frames).arg(idleChannelsFrames), Goal::exactly(0),
            idle.frames + idleChannelsFrames);
        row(QStringLiteral("Idle %1 s, channels window open: wake-ups (context switches)")
                .arg(idleSeconds, 0, 'f', 0),
            QString::number(idle.stretch.used.switches), Goal::exactly(0),
            double(idle.stretch.used.switches));
    }

    if (parts.runs(QStringLiteral("channels-cpu"))) {
        enum Side
        {
            Closed,
            Open
        };
        std::vector<double> openFrames(InTurns::Rounds);
        qint64 closedKiB = 0;
        qint64 openKiB = 0;
        InTurns turns({QStringLiteral("the tool"), QStringLiteral("the tool with the channels window")},
                      {Closed});
        const bool ran = turns.run([&](int side, int round) -> std::optional<double> {
            Run run;
            if (!streaming(program, data,
                           side == Open ? QStringList{QStringLiteral("--channels")} : QStringList{}, run))
                return std::nullopt;
            if (side == Open)
                openFrames[std::size_t(round)] = run.channelsFrames / run.cost.stretch.seconds();
            qint64 &peak = side == Open ? openKiB : closedKiB;
            peak = std::max(peak, run.peakKiB);
            return run.cost.cores();
        });
        if (!ran)
            return failure(QStringLiteral("the tool did not stream"));
        ResultTable::part("channels-cpu");
        info(QStringLiteral("CPU at %1 packets/s, each round: channels window closed / open (%)")
                 .arg(LineRate),
             percents(turns.values(Closed)) + QStringLiteral(" / ") + percents(turns.values(Open)));
        ratioRow(QStringLiteral("CPU at %1 packets/s with the channels window open against closed, in turns")
                     .arg(LineRate),
                 turns.pairs(Open, Closed), Goal::atMost(OpenOverClosed, "x"));
        const double fps = Stats::median(openFrames);
        row(QStringLiteral("Frames of the channels window at %1 packets/s, median of %2 runs")
                .arg(LineRate)
                .arg(turns.rounds()),
            QStringLiteral("%1 /s").arg(fps, 0, 'f', 1),
            Goal::atMost(FramesPerRefresh * refresh, " /s", 0).from(QStringLiteral("the screen's refresh")),
            fps);
        info(QStringLiteral("Peak resident memory at %1 packets/s: channels window closed / open")
                 .arg(LineRate),
             QStringLiteral("%1 / %2 MB")
                 .arg(double(closedKiB) / 1024, 0, 'f', 1)
                 .arg(double(openKiB) / 1024, 0, 'f', 1));
    }

    if (parts.runs(QStringLiteral("logging"))) {
        // The tool not logging and logging, and the log's own work timed alone,
        // in turns, so that a drift of the machine's speed falls on every side.
        enum Side
        {
            Plain,
            Logging,
            OwnWork
        };
        InTurns turns({QStringLiteral("the tool not logging"), QStringLiteral("the tool logging"),
                       QStringLiteral("the log's own work")},
                      {Plain});
        int files = 0;
        const bool ran = turns.run([&](int side, int) -> std::optional<double> {
            const QString file = dir.filePath(QStringLiteral("log-%1.csv").arg(files++));
            if (side == OwnWork) {
                const double ns = OwnWork::logging(file);
                return ns < 0 ? std::nullopt : std::optional<double>(ns * LineRate / 1e9);
            }
            Run run;
            if (!streaming(program, data,
                           side == Logging ? QStringList{QStringLiteral("--log"), file} : QStringList{}, run))
                return std::nullopt;
            return run.cost.cores();
        });
        if (!ran)
            return failure(QStringLiteral("the tool did not stream, or there was no file to log to"));
        ResultTable::part("logging");
        info(QStringLiteral("CPU at %1 packets/s, each round: not logging / logging (%)").arg(LineRate),
             percents(turns.values(Plain)) + QStringLiteral(" / ") + percents(turns.values(Logging)));
        std::vector<double> added;
        for (int i = 0; i < turns.rounds(); ++i)
            added.push_back(turns.values(Logging)[std::size_t(i)] - turns.values(Plain)[std::size_t(i)]);
        info(QStringLiteral(
                 "What logging adds at %1 packets/s, the whole tool, median of the pairs (each pair)")
                 .arg(LineRate),
             QStringLiteral("%1 percentage points (%2)")
                 .arg(Stats::median(added) * 100.0, 0, 'f', 2)
                 .arg(percents(added)));
        info(QStringLiteral(
                 "The log's own work, timed alone: its calls for a row at the line's pace, at %1 rows/s, "
                 "each round (% of one core)")
                 .arg(LineRate),
             percents(turns.values(OwnWork)));
        ratioRow(QStringLiteral("The log's own work against the tool's CPU at %1 packets/s, in turns")
                     .arg(LineRate),
                 turns.pairs(OwnWork, Plain), Goal::atMost(LoggingOverTool, "x"));
    }

    if (parts.runs(QStringLiteral("kept-points"))) {
        const std::size_t bound = std::size_t(ChannelHistory::Channels) * ChannelHistory::DefaultCapacity *
                                  sizeof(ChannelHistory::Point);
        const std::size_t turns = keptBytes(false);
        const std::size_t single = keptBytes(true);
        ResultTable::part("kept-points");
        row(QStringLiteral("Kept points after %1 s at %2 packets/s: six channels in turn / all on one")
                .arg(ChannelHistory::MaxSpan / ChannelHistory::NanosecondsPerSecond)
                .arg(LineRate),
            QStringLiteral("%1 / %2 KiB").arg(turns / 1024).arg(single / 1024),
            Goal::atMost(double(bound / 1024), " KiB").from(QStringLiteral("six full rings")),
            double(std::max(turns, single) / 1024));
    }
    return 0;
}
