// SPDX-License-Identifier: GPL-3.0-or-later
// The channels window and the log of decoded values on the real tool, as its
// own process on attitude-sim at the line's limit: the CPU each adds beside the
// same run without it, in pairs of runs whose order turns; the channels
// window's frames there and while nothing comes; the log's own work timed
// alone; and the memory the kept points take over the longest span at the
// line's limit. The tool reports the view's frames and the channels window's
// through ATTITUDE_FRAME_LOG; CPU time, context switches and memory come from
// /proc.
#include "BenchCommandLine.h"
#include "BenchFolder.h"
#include "ChannelHistory.h"
#include "MonotonicClock.h"
#include "ProcessCost.h"
#include "PtyPeer.h"
#include "ResultTable.h"
#include "SensorLine.h"
#include "Stats.h"
#include "StreamingTool.h"
#include "ToolProcess.h"
#include "ValueLogFile.h"

#include <QCoreApplication>

#include <array>
#include <cstdio>
#include <vector>

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::percentOfACore;
using ResultTable::row;

namespace {

// Five: the median of three crossed a goal from one run of a build to the next.
constexpr int Pairs = 5;
constexpr int LineRate = SensorLine::PacketsPerSecond;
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

// The CPU time, in ns, the log spends on one packet at the line's limit, timed
// alone on this thread (system time included): rows added as the line paces
// packets, and written out as the tool writes them, at least once a second. The
// wait between packets and the event loop's passes are the tool's whether it logs
// or not: only the calls into the log are timed, and the pass in which its timer
// wrote rows out.
double loggingWork(const QString &path)
{
    constexpr int Packets = 3 * LineRate;
    constexpr qint64 Pace = 1'000'000'000 / LineRate;
    QString error;
    bool exists = false;
    const auto log = ValueLogFile::create(path, MonotonicClock::now(), {}, error, exists);
    if (!log)
        return -1;
    const qint64 start = MonotonicClock::now();
    qint64 spent = 0;
    for (int i = 0; i < Packets; ++i) {
        MonotonicClock::sleepUntil(start + i * Pace);
        // The flush timer runs from the event loop, as in the tool.
        const qint64 written = log->rowsWritten();
        qint64 pass = 0;
        ProcessCost::addOwnThreadCpuTime(pass, [] { QCoreApplication::processEvents(); });
        if (log->rowsWritten() != written)
            spent += pass;
        if (!ProcessCost::addOwnThreadCpuTime(
                spent, [&] { return log->add(MonotonicClock::now(), 1 + i % 6, quint8(i % 255), i % 255); }))
            return -1;
    }
    if (!ProcessCost::addOwnThreadCpuTime(spent, [&] { return log->finish(); }))
        return -1;
    return double(spent) / Packets;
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

QString figures(const std::vector<double> &values, int decimals)
{
    QStringList shown;
    for (const double value : values)
        shown << QString::number(value, 'f', decimals);
    return shown.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("CPU, frames and memory of the channels window and the log of decoded values."));
    BenchCommandLine::parse(options);
    const QString program = QStringLiteral(ATTITUDE_TOOL);
    const QString data = QStringLiteral(ATTITUDE_DATA_DIR);
    const BenchFolder dir;

    // Idle with the channels window open: the port open, nothing coming.
    Cost idle;
    int idleChannelsFrames = 0;
    {
        PtyPeer pty;
        ToolProcess tool;
        if (!pty.isValid() ||
            tool.start(program, {QStringLiteral("--port"), pty.slavePath(), QStringLiteral("--channels")},
                       data) < 0 ||
            tool.waitForFirstFrame(20000) < 0)
            return failure(QStringLiteral("the tool showed no frame"), &tool);
        idle = tool.settledCost();
        idleChannelsFrames = channelsFrames(tool.otherOutput(), idle.stretch);
    }

    // In pairs, the order turned each time, so that a drift of the machine's
    // speed does not fall on one side.
    std::vector<double> closed, open, ratios, plain, logging, added;
    std::vector<double> openFrames;
    qint64 closedKiB = 0;
    qint64 openKiB = 0;
    for (int i = 0; i < Pairs; ++i) {
        for (const bool withWindow : i % 2 ? std::array{true, false} : std::array{false, true}) {
            Run run;
            if (!streaming(program, data,
                           withWindow ? QStringList{QStringLiteral("--channels")} : QStringList{}, run))
                return failure(QStringLiteral("the tool did not stream"));
            (withWindow ? open : closed).push_back(run.cost.cores() * 100.0);
            if (withWindow)
                openFrames.push_back(run.channelsFrames / run.cost.stretch.seconds());
            (withWindow ? openKiB : closedKiB) = std::max(withWindow ? openKiB : closedKiB, run.peakKiB);
        }
        ratios.push_back(open.back() / closed.back());
        for (const bool withLog : i % 2 ? std::array{true, false} : std::array{false, true}) {
            Run run;
            const QStringList extra{QStringLiteral("--log"),
                                    dir.filePath(QStringLiteral("log-%1.csv").arg(i))};
            if (!streaming(program, data, withLog ? extra : QStringList{}, run))
                return failure(QStringLiteral("the tool did not stream"));
            (withLog ? logging : plain).push_back(run.cost.cores() * 100.0);
        }
        added.push_back(logging.back() - plain.back());
    }
    const double ownWork = loggingWork(dir.filePath(QStringLiteral("timed.csv")));
    if (ownWork < 0)
        return failure(QStringLiteral("no file to log to"));

    // The goals, each written once.
    constexpr double OpenFactor = 1.4;
    constexpr double LoggingPoints = 1; // percentage points of one core
    constexpr double MaxFramesPerSecond = 60;
    const std::size_t bound = std::size_t(ChannelHistory::Channels) * ChannelHistory::DefaultCapacity *
                              sizeof(ChannelHistory::Point);

    const double idleSeconds = idle.stretch.seconds();
    row(QStringLiteral("Idle %1 s, port open, channels window open: CPU time").arg(idleSeconds, 0, 'f', 0),
        QStringLiteral("%1 s").arg(double(idle.stretch.used.cpu) / 1e9, 0, 'f', 4), Goal::exactly(0, " s"),
        double(idle.stretch.used.cpu));
    row(QStringLiteral("Idle %1 s, channels window open: frames of the view / of the channels window")
            .arg(idleSeconds, 0, 'f', 0),
        QStringLiteral("%1 / %2").arg(idle.frames).arg(idleChannelsFrames), Goal::exactly(0),
        idle.frames + idleChannelsFrames);
    row(QStringLiteral("Idle %1 s, channels window open: wake-ups (context switches)")
            .arg(idleSeconds, 0, 'f', 0),
        QString::number(idle.stretch.used.switches), Goal::exactly(0), double(idle.stretch.used.switches));
    info(QStringLiteral("CPU at %1 packets/s, %2 runs each: channels window closed / open (%)")
             .arg(LineRate)
             .arg(Pairs),
         figures(closed, 2) + QStringLiteral(" / ") + figures(open, 2));
    const double ratio = Stats::median(ratios);
    row(QStringLiteral("CPU at %1 packets/s with the channels window open, median of the pairs (each pair)")
            .arg(LineRate),
        QStringLiteral("%1x closed (%2)").arg(ratio, 0, 'f', 2).arg(figures(ratios, 2)),
        Goal::atMost(OpenFactor, "x closed"), ratio);
    const double fps = Stats::median(openFrames);
    row(QStringLiteral("Frames of the channels window at %1 packets/s, median of %2 runs")
            .arg(LineRate)
            .arg(Pairs),
        QStringLiteral("%1 /s").arg(fps, 0, 'f', 1), Goal::atMost(MaxFramesPerSecond, " /s"), fps);
    info(QStringLiteral("Peak resident memory at %1 packets/s: channels window closed / open").arg(LineRate),
         QStringLiteral("%1 / %2 MB")
             .arg(double(closedKiB) / 1024, 0, 'f', 1)
             .arg(double(openKiB) / 1024, 0, 'f', 1));
    info(QStringLiteral("CPU at %1 packets/s, %2 runs each: not logging / logging (%)")
             .arg(LineRate)
             .arg(Pairs),
         figures(plain, 2) + QStringLiteral(" / ") + figures(logging, 2));
    const double addedMedian = Stats::median(added);
    row(QStringLiteral("What logging adds at %1 packets/s, median of the pairs (each pair)").arg(LineRate),
        QStringLiteral("%1 percentage points (%2)").arg(addedMedian, 0, 'f', 2).arg(figures(added, 2)),
        Goal::below(LoggingPoints, " percentage point"), addedMedian);
    const double ownPoints = ownWork * LineRate / 1e9 * 100.0;
    row(QStringLiteral("Logging's own work, timed alone: one row"),
        QStringLiteral("%1 us; at %2 rows/s %3 percentage points")
            .arg(ownWork / 1000.0, 0, 'f', 2)
            .arg(LineRate)
            .arg(ownPoints, 0, 'f', 3),
        Goal::below(LoggingPoints, " percentage point"), ownPoints);
    const std::size_t turns = keptBytes(false);
    const std::size_t single = keptBytes(true);
    row(QStringLiteral("Kept points after %1 s at %2 packets/s: six channels in turn / all on one")
            .arg(ChannelHistory::MaxSpan / ChannelHistory::NanosecondsPerSecond)
            .arg(LineRate),
        QStringLiteral("%1 / %2 KiB").arg(turns / 1024).arg(single / 1024),
        Goal::atMost(double(bound / 1024), " KiB").from(QStringLiteral("six full rings")),
        double(std::max(turns, single) / 1024));
    return 0;
}
