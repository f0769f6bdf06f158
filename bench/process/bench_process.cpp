// SPDX-License-Identifier: GPL-3.0-or-later
// The real tool as its own process on a pseudo-terminal: start-up to the first
// frame, in turns with an empty native GL window's (the floor of start-up: loading
// Qt and the GL driver and making a context); what it costs while idle, at the
// line's limit and at a slow sensor's rate; and its peak resident memory. The
// tool reports its frames through ATTITUDE_FRAME_LOG; CPU time, context switches
// and memory come from /proc. The project's simulated sensor, attitude-sim,
// plays. Beside the tool at the line's limit, at the frame rate it drew there: an
// empty native GL window of its size that only clears and swaps (the floor),
// measured as long as the tool, in pairs with it whose order turns; and an
// empty QOpenGLWidget window (the design the view had before).

#include "BenchCommandLine.h"
#include "BenchFolder.h"
#include "PtyPeer.h"
#include "ResultTable.h"
#include "SensorLine.h"
#include "Stats.h"
#include "StreamingTool.h"
#include "ToolProcess.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ms;
using ResultTable::percentOfACore;
using ResultTable::row;

namespace {

// More than the three or five first used: their median crossed the goal from
// one run of a build to the next.
constexpr int StartUps = 11;
constexpr int LimitPairs = 5;
constexpr int LineRate = SensorLine::PacketsPerSecond;
constexpr int SlowRate = 50;
// The tool's client area where no window manager adds a frame, as under Xvfb.
const QString ToolSize = QStringLiteral("691x520");

using Cost = ToolProcess::Cost;

int failure(const char *what, const ToolProcess &tool)
{
    std::fprintf(stderr, "bench_process: %s: %s\n", what,
                 qPrintable(tool.otherOutput().join(QLatin1Char('\n'))));
    return 1;
}

// The tool on attitude-sim playing rate packets a second: its cost once the
// stream has settled.
int streamCost(const StreamingTool::Programs &programs, int rate, Cost &cost, qint64 &peakKiB)
{
    StreamingTool::Run run;
    const QString failed = StreamingTool::measure(programs, rate, {}, run);
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "bench_process: %s: %s\n", qPrintable(failed),
                     qPrintable(run.output.join(QLatin1Char('\n'))));
        return 1;
    }
    cost = run.cost;
    peakKiB = std::max(peakKiB, run.peakResidentKiB);
    return 0;
}

// Starts an empty GL window of the tool's size (bench_emptywindow) drawing fps
// frames a second; the time from its start to its first frame, or -1.
qint64 startEmptyWindow(ToolProcess &window, const QString &design, double fps)
{
    const qint64 began = window.start(QStringLiteral(ATTITUDE_EMPTY_WINDOW),
                                      {design, QString::number(fps, 'f', 2), ToolSize}, QDir::currentPath());
    const qint64 first = began < 0 ? -1 : window.waitForFirstFrame(20000);
    return first < 0 ? -1 : first - began;
}

int emptyWindowCost(const QString &design, double fps, Cost &cost)
{
    ToolProcess window;
    if (startEmptyWindow(window, design, fps) < 0)
        return failure("the empty window showed no frame", window);
    cost = window.settledCost();
    window.stop();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // For the simulator's process.
    QCoreApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("The attitude program's start-up, idle cost, CPU on attitude-sim and memory."));
    BenchCommandLine::parse(options);
    // The settings of every tool started here.
    const BenchFolder folder;
    const QString program = QStringLiteral(ATTITUDE_TOOL);
    // The tool's working folder: the source tree's data folder, which holds its aircraft.
    const QString data = QStringLiteral(ATTITUDE_DATA_DIR);

    std::vector<qint64> startUps;
    std::vector<qint64> floorStartUps;
    Cost idle;
    qint64 peakKiB = 0;
    // The tool's start and the floor's in pairs whose order turns, each alone
    // on the machine: the one has ended before the other starts.
    for (int run = 0; run < StartUps; ++run) {
        for (const bool tool : run % 2 ? std::array{false, true} : std::array{true, false}) {
            if (!tool) {
                ToolProcess window;
                const qint64 floorStartUp = startEmptyWindow(window, QStringLiteral("native"), 60);
                if (floorStartUp < 0)
                    return failure("the empty window showed no frame", window);
                floorStartUps.push_back(floorStartUp);
                continue;
            }
            PtyPeer pty;
            ToolProcess started;
            const qint64 began =
                pty.isValid() ? started.start(program, {QStringLiteral("--port"), pty.slavePath()}, data)
                              : -1;
            const qint64 first = began < 0 ? -1 : started.waitForFirstFrame(20000);
            if (first < 0)
                return failure("the tool showed no frame", started);
            startUps.push_back(first - began);
            if (run == 0) {
                // Once start-up's late work (placement, late exposes) is over.
                idle = started.settledCost();
                peakKiB = started.peakResidentKiB();
            }
        }
    }

    // The tool at the line's limit and the floor at the tool's frame rate, in
    // pairs whose order turns, each measured alike: a drift of the machine's
    // speed falls on both sides of a pair.
    const StreamingTool::Programs programs{program, QStringLiteral(ATTITUDE_SIMULATOR), data};
    std::vector<Cost> limits;
    std::vector<Cost> floors;
    std::vector<double> overFloors;
    double fps = 0;
    for (int pair = 0; pair < LimitPairs; ++pair) {
        Cost limit;
        Cost floor;
        for (const bool tool : pair % 2 ? std::array{false, true} : std::array{true, false}) {
            if (!tool) {
                if (const int failed = emptyWindowCost(QStringLiteral("native"), fps, floor))
                    return failed;
            } else if (const int failed = streamCost(programs, LineRate, limit, peakKiB)) {
                return failed;
            } else {
                fps = limit.fps();
            }
        }
        limits.push_back(limit);
        floors.push_back(floor);
        overFloors.push_back(floor.cores() > 0 ? limit.cores() / floor.cores()
                                               : std::numeric_limits<double>::infinity());
    }
    // The run whose ratio is the median's stands for the tool at the line's limit.
    const std::size_t middle = std::size_t(
        std::find(overFloors.begin(), overFloors.end(), Stats::median(overFloors)) - overFloors.begin());
    const Cost limit = limits[middle];
    Cost former;
    if (const int failed = emptyWindowCost(QStringLiteral("widget"), limit.fps(), former))
        return failed;
    Cost slow;
    if (const int failed = streamCost(programs, SlowRate, slow, peakKiB))
        return failed;

    // The goals, each written once.
    constexpr double StartUpOverFloor = 1.25;
    constexpr double LineCpuPercent = 12;
    constexpr double SlowCpuPercent = 10;
    constexpr double MaxFramesPerSecond = 60;
    constexpr double LineCpuOverFloor = 1.5;
    constexpr double PeakMemoryMB = 115;

    const auto medianAndSlowest = [](const std::vector<qint64> &times) {
        return ms(double(Stats::median(times)), 1) + QStringLiteral(" (") +
               ms(double(*std::max_element(times.begin(), times.end())), 1) + QStringLiteral(")");
    };
    info(QStringLiteral("Start-up to the first frame swapped, median of %1 (slowest)").arg(StartUps),
         medianAndSlowest(startUps));
    info(QStringLiteral("The floor's start-up: an empty native GL window to its first frame, median of %1 "
                        "(slowest)")
             .arg(StartUps),
         medianAndSlowest(floorStartUps));
    // Each start beside the floor's that followed it, on the same machine.
    std::vector<double> startUpRatios;
    for (std::size_t i = 0; i < startUps.size(); ++i)
        startUpRatios.push_back(double(startUps[i]) / double(floorStartUps[i]));
    const double startUpRatio = Stats::median(startUpRatios);
    row(QStringLiteral("Start-up against the floor's, in turns, median of %1").arg(StartUps),
        QString::number(startUpRatio, 'f', 2) + QLatin1Char('x'), Goal::atMost(StartUpOverFloor, "x"),
        startUpRatio);
    const double idleSeconds = idle.stretch.seconds();
    row(QStringLiteral("Idle %1 s, port open: CPU time").arg(idleSeconds, 0, 'f', 0),
        QStringLiteral("%1 s").arg(double(idle.stretch.used.cpu) / 1e9, 0, 'f', 4), Goal::exactly(0, " s"),
        double(idle.stretch.used.cpu));
    row(QStringLiteral("Idle %1 s, port open: frames").arg(idleSeconds, 0, 'f', 0),
        QString::number(idle.frames), Goal::exactly(0), idle.frames);
    row(QStringLiteral("Idle %1 s, port open: wake-ups (context switches)").arg(idleSeconds, 0, 'f', 0),
        QString::number(idle.stretch.used.switches), Goal::exactly(0), double(idle.stretch.used.switches));
    row(QStringLiteral("CPU at %1 packets/s from attitude-sim, all threads of the tool").arg(LineRate),
        percentOfACore(limit.cores()), Goal::below(LineCpuPercent, "%"), limit.cores() * 100.0);
    row(QStringLiteral("Frames at %1 packets/s from attitude-sim").arg(LineRate),
        QStringLiteral("%1 /s").arg(limit.fps(), 0, 'f', 1), Goal::atMost(MaxFramesPerSecond, " /s"),
        limit.fps());
    const auto each = [](const std::vector<Cost> &costs) {
        QStringList shown;
        for (const Cost &cost : costs)
            shown << QStringLiteral("%1% at %2 /s").arg(cost.cores() * 100.0, 0, 'f', 1).arg(cost.fps(), 0, 'f', 1);
        return shown.join(QStringLiteral(", "));
    };
    info(QStringLiteral("CPU at %1 packets/s, each pair's run (frames)").arg(LineRate), each(limits));
    info(QStringLiteral("The floor: an empty native GL window of %1 at the tool's frame rate, each pair's run")
             .arg(ToolSize),
         each(floors));
    QStringList ratios;
    for (const double ratio : overFloors)
        ratios << QString::number(ratio, 'f', 2);
    const double overFloor = overFloors[middle];
    row(QStringLiteral("CPU at %1 packets/s against the floor, in turns, median of %2 pairs (each)")
            .arg(LineRate)
            .arg(LimitPairs),
        QString::number(overFloor, 'f', 2) + QStringLiteral("x (") + ratios.join(QStringLiteral(", ")) +
            QLatin1Char(')'),
        Goal::atMost(LineCpuOverFloor, "x"), overFloor);
    info(QStringLiteral("The former design: an empty QOpenGLWidget window of %1 at %2 frames/s")
             .arg(ToolSize)
             .arg(former.fps(), 0, 'f', 1),
         percentOfACore(former.cores()));
    row(QStringLiteral("CPU at %1 packets/s from attitude-sim, all threads of the tool").arg(SlowRate),
        percentOfACore(slow.cores()), Goal::below(SlowCpuPercent, "%"), slow.cores() * 100.0);
    info(QStringLiteral("Frames at %1 packets/s from attitude-sim").arg(SlowRate),
         QStringLiteral("%1 /s").arg(slow.fps(), 0, 'f', 1));
    row(QStringLiteral("Peak resident memory (VmHWM)"),
        QStringLiteral("%1 MB").arg(double(peakKiB) / 1024.0, 0, 'f', 1), Goal::below(PeakMemoryMB, " MB"),
        double(peakKiB) / 1024.0);
    return 0;
}
