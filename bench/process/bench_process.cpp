// SPDX-License-Identifier: GPL-3.0-or-later
// The real tool as its own process on a pseudo-terminal: start-up to the first
// frame, in turns with an empty native GL window's (the floor of start-up: loading
// Qt and the GL driver and making a context); what it costs while idle, at the
// line's limit and at a slow sensor's rate; and its peak resident memory. The
// tool reports its frames through ATTITUDE_FRAME_LOG; CPU time, context switches
// and memory come from /proc. The project's simulated sensor, attitude-sim,
// plays. Each cost is held to references measured alike, in turns with it, at
// the frame rate the tool drew: an empty native GL window of the tool's size
// that only clears and swaps (the floor, bench_emptywindow), and at the line's
// limit also the tool's own window drawing the aircraft with no data (its
// frames alone, bench_toolframes). An empty QOpenGLWidget window (the design
// the view had before) is measured once beside them.

#include "BenchCommandLine.h"
#include "BenchFolder.h"
#include "InTurns.h"
#include "PtyPeer.h"
#include "ResultTable.h"
#include "SensorLine.h"
#include "Stats.h"
#include "StreamingTool.h"
#include "ToolProcess.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <optional>

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ms;
using ResultTable::percentOfACore;
using ResultTable::ratioRow;
using ResultTable::row;

namespace {

// More than the three or five first used: their median crossed the goal from
// one run of a build to the next.
constexpr int StartUps = 11;
constexpr int LineRate = SensorLine::PacketsPerSecond;
constexpr int SlowRate = 50;
// The tool's client area where no window manager adds a frame, as under Xvfb.
const QString ToolSize = QStringLiteral("691x520");

// The goals, each written once; doc/benchmarks.md gives where each comes from.
constexpr double StartUpOverFloor = 1.2;
constexpr double FramesAloneOverFloor = 1.3;
constexpr double DataOverFramesAlone = 1.15;
constexpr double LineOverFloor = 1.5;
constexpr double SlowOverFloor = 2.2;
constexpr double PeakMemoryOverFloor = 1.3;
constexpr double FramesPerRefresh = 1;

using Cost = ToolProcess::Cost;

// A run of one side: its cost and its peak resident memory at the end.
struct Measured
{
    Cost cost;
    qint64 peakKiB = 0;
};

void failure(const QString &what, const QStringList &output = {})
{
    std::fprintf(stderr, "bench_process: %s%s\n", qPrintable(what),
                 output.isEmpty() ? "" : qPrintable(QStringLiteral(": ") + output.join(QLatin1Char('\n'))));
}

// The tool on attitude-sim playing rate packets a second, once the stream has settled.
std::optional<Measured> streaming(const StreamingTool::Programs &programs, int rate)
{
    StreamingTool::Run run;
    if (const QString failed = StreamingTool::measure(programs, rate, {}, run); !failed.isEmpty()) {
        failure(failed, run.output);
        return std::nullopt;
    }
    return Measured{run.cost, run.peakResidentKiB};
}

// Starts a window of the tool's size drawing fps frames a second: an empty
// window (bench_emptywindow) of design native or widget, or the tool's own
// (bench_toolframes) for design window; the time from its start to its first
// frame, or -1.
qint64 startPacedWindow(ToolProcess &window, const QString &design, double fps)
{
    const QString rate = QString::number(fps, 'f', 2);
    const qint64 began = design == QLatin1String("window")
                             ? window.start(QStringLiteral(ATTITUDE_TOOL_FRAMES), {rate, ToolSize},
                                            QStringLiteral(ATTITUDE_DATA_DIR))
                             : window.start(QStringLiteral(ATTITUDE_EMPTY_WINDOW), {design, rate, ToolSize},
                                            QDir::currentPath());
    const qint64 first = began < 0 ? -1 : window.waitForFirstFrame(20000);
    return first < 0 ? -1 : first - began;
}

// A paced window's cost once settled: the floor (native), the tool's frames
// alone (window) or the former design (widget).
std::optional<Measured> paced(const QString &design, double fps)
{
    ToolProcess window;
    if (startPacedWindow(window, design, fps) < 0) {
        failure(QStringLiteral("the %1 window showed no frame").arg(design), window.otherOutput());
        return std::nullopt;
    }
    Measured measured{window.settledCost(), window.peakResidentKiB()};
    window.stop();
    return measured;
}

QString eachRun(const std::vector<Cost> &costs)
{
    QStringList shown;
    for (const Cost &cost : costs)
        shown
            << QStringLiteral("%1% at %2 /s").arg(cost.cores() * 100.0, 0, 'f', 1).arg(cost.fps(), 0, 'f', 1);
    return shown.join(QStringLiteral(", "));
}

QString medianAndSlowest(const std::vector<double> &times)
{
    return ms(Stats::median(times), 1) + QStringLiteral(" (") +
           ms(*std::max_element(times.begin(), times.end()), 1) + QStringLiteral(")");
}

// The tool's start and the floor's in pairs whose order turns, each alone on the
// machine: the one has ended before the other starts.
bool startUp(const QString &program, const QString &data)
{
    enum Side
    {
        Tool,
        Floor
    };
    InTurns turns({QStringLiteral("the tool"), QStringLiteral("the floor")}, {Floor}, StartUps);
    const bool ran = turns.run([&](int side, int) -> std::optional<double> {
        if (side == Floor) {
            ToolProcess window;
            const qint64 startUp = startPacedWindow(window, QStringLiteral("native"), 60);
            if (startUp < 0)
                failure(QStringLiteral("the empty window showed no frame"), window.otherOutput());
            return startUp < 0 ? std::nullopt : std::optional<double>(double(startUp));
        }
        PtyPeer pty;
        ToolProcess tool;
        const qint64 began =
            pty.isValid() ? tool.start(program, {QStringLiteral("--port"), pty.slavePath()}, data) : -1;
        const qint64 first = began < 0 ? -1 : tool.waitForFirstFrame(20000);
        if (first < 0) {
            failure(QStringLiteral("the tool showed no frame"), tool.otherOutput());
            return std::nullopt;
        }
        return double(first - began);
    });
    if (!ran)
        return false;
    ResultTable::part("startup");
    info(QStringLiteral("Start-up to the first frame swapped, median of %1 (slowest)").arg(StartUps),
         medianAndSlowest(turns.values(Tool)));
    info(QStringLiteral("The floor's start-up: an empty native GL window to its first frame, median of %1 "
                        "(slowest)")
             .arg(StartUps),
         medianAndSlowest(turns.values(Floor)));
    ratioRow(QStringLiteral("Start-up against the floor's, in turns"), turns.pairs(Tool, Floor),
             Goal::atMost(StartUpOverFloor, "x"));
    return true;
}

bool idle(const QString &program, const QString &data)
{
    PtyPeer pty;
    ToolProcess tool;
    if (!pty.isValid() || tool.start(program, {QStringLiteral("--port"), pty.slavePath()}, data) < 0 ||
        tool.waitForFirstFrame(20000) < 0) {
        failure(QStringLiteral("the tool showed no frame"), tool.otherOutput());
        return false;
    }
    // Once start-up's late work (placement, late exposes) is over.
    const Cost idle = tool.settledCost();
    ResultTable::part("idle");
    const double seconds = idle.stretch.seconds();
    row(QStringLiteral("Idle %1 s, port open: CPU time").arg(seconds, 0, 'f', 0),
        QStringLiteral("%1 s").arg(double(idle.stretch.used.cpu) / 1e9, 0, 'f', 4), Goal::exactly(0, " s"),
        double(idle.stretch.used.cpu));
    row(QStringLiteral("Idle %1 s, port open: frames").arg(seconds, 0, 'f', 0), QString::number(idle.frames),
        Goal::exactly(0), idle.frames);
    row(QStringLiteral("Idle %1 s, port open: wake-ups (context switches)").arg(seconds, 0, 'f', 0),
        QString::number(idle.stretch.used.switches), Goal::exactly(0), double(idle.stretch.used.switches));
    return true;
}

// The screen's refresh rate, which bounds the tool's frames.
double refreshRate()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60.0;
}

// The tool at the line's limit beside its frames alone and the floor, each at
// the frame rate of the tool's latest run, in rounds whose order turns.
bool lineLimit(const StreamingTool::Programs &programs)
{
    enum Side
    {
        WithData,
        FramesAlone,
        Floor
    };
    std::vector<std::vector<Measured>> runs(3, std::vector<Measured>(InTurns::Rounds));
    InTurns turns({QStringLiteral("the tool with data"), QStringLiteral("its frames alone"),
                   QStringLiteral("the floor")},
                  {FramesAlone, Floor});
    double fps = 0;
    const bool ran = turns.run([&](int side, int round) -> std::optional<double> {
        const std::optional<Measured> measured =
            side == WithData
                ? streaming(programs, LineRate)
                : paced(side == Floor ? QStringLiteral("native") : QStringLiteral("window"), fps);
        if (!measured)
            return std::nullopt;
        if (side == WithData)
            fps = measured->cost.fps();
        runs[std::size_t(side)][std::size_t(round)] = *measured;
        return measured->cost.cores();
    });
    if (!ran)
        return false;
    const std::optional<Measured> former = paced(QStringLiteral("widget"), fps);
    if (!former)
        return false;

    ResultTable::part("limit");
    const auto costs = [&runs](Side side) {
        std::vector<Cost> all;
        for (const Measured &run : runs[std::size_t(side)])
            all.push_back(run.cost);
        return all;
    };
    info(QStringLiteral("CPU at %1 packets/s from attitude-sim, all threads of the tool, each round")
             .arg(LineRate),
         eachRun(costs(WithData)));
    info(QStringLiteral("Its frames alone: the tool's window of %1 drawing the aircraft at the tool's frame "
                        "rate, no data, each round")
             .arg(ToolSize),
         eachRun(costs(FramesAlone)));
    info(QStringLiteral("The floor: an empty native GL window of %1 at the tool's frame rate, each round")
             .arg(ToolSize),
         eachRun(costs(Floor)));
    const Pairs whole = turns.pairs(WithData, Floor);
    ratioRow(QStringLiteral("CPU of the frames alone against the floor, in turns"),
             turns.pairs(FramesAlone, Floor), Goal::atMost(FramesAloneOverFloor, "x"));
    ratioRow(QStringLiteral("CPU at %1 packets/s against the frames alone, in turns").arg(LineRate),
             turns.pairs(WithData, FramesAlone), Goal::atMost(DataOverFramesAlone, "x"));
    ratioRow(QStringLiteral("CPU at %1 packets/s against the floor, in turns").arg(LineRate), whole,
             Goal::atMost(LineOverFloor, "x"));
    const Cost &median = runs[WithData][std::size_t(whole.medianPair())].cost;
    const double refresh = refreshRate();
    row(QStringLiteral("Frames at %1 packets/s from attitude-sim, the median pair's run").arg(LineRate),
        QStringLiteral("%1 /s").arg(median.fps(), 0, 'f', 1),
        Goal::atMost(FramesPerRefresh * refresh, " /s", 0).from(QStringLiteral("the screen's refresh")),
        median.fps());
    info(QStringLiteral("The former design: an empty QOpenGLWidget window of %1 at %2 frames/s")
             .arg(ToolSize)
             .arg(former->cost.fps(), 0, 'f', 1),
         percentOfACore(former->cost.cores()));

    // Peak memory, each of the tool's runs over the floor's run of its round:
    // most of either is Mesa's and Qt's, which both load.
    const auto peaks = [&runs](Side side) {
        std::vector<double> all;
        for (const Measured &run : runs[std::size_t(side)])
            all.push_back(double(run.peakKiB));
        return all;
    };
    const auto largest = [](const std::vector<double> &all) {
        return QStringLiteral("%1 MB").arg(*std::max_element(all.begin(), all.end()) / 1024.0, 0, 'f', 1);
    };
    info(QStringLiteral("Peak resident memory (VmHWM) at %1 packets/s / the floor's, largest").arg(LineRate),
         largest(peaks(WithData)) + QStringLiteral(" / ") + largest(peaks(Floor)));
    ratioRow(QStringLiteral("Peak resident memory against the floor's, in turns"),
             turns.pairs(peaks(WithData), peaks(Floor)), Goal::atMost(PeakMemoryOverFloor, "x"));
    return true;
}

// The tool at a slow sensor's rate beside the floor at the tool's frame rate there.
bool slowRate(const StreamingTool::Programs &programs)
{
    enum Side
    {
        WithData,
        Floor
    };
    std::vector<std::vector<Cost>> runs(2, std::vector<Cost>(InTurns::Rounds));
    InTurns turns({QStringLiteral("the tool"), QStringLiteral("the floor")}, {Floor});
    double fps = 0;
    const bool ran = turns.run([&](int side, int round) -> std::optional<double> {
        const std::optional<Measured> measured =
            side == WithData ? streaming(programs, SlowRate) : paced(QStringLiteral("native"), fps);
        if (!measured)
            return std::nullopt;
        if (side == WithData)
            fps = measured->cost.fps();
        runs[std::size_t(side)][std::size_t(round)] = measured->cost;
        return measured->cost.cores();
    });
    if (!ran)
        return false;
    ResultTable::part("slow");
    info(QStringLiteral("CPU at %1 packets/s from attitude-sim, all threads of the tool, each round")
             .arg(SlowRate),
         eachRun(runs[WithData]));
    info(QStringLiteral("The floor at the tool's frame rate, each round"), eachRun(runs[Floor]));
    ratioRow(QStringLiteral("CPU at %1 packets/s against the floor, in turns").arg(SlowRate),
             turns.pairs(WithData, Floor), Goal::atMost(SlowOverFloor, "x"));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // For the simulator's process, and the screen's refresh rate.
    QGuiApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("The attitude program's start-up, idle cost, CPU on attitude-sim and memory."));
    BenchCommandLine::Parts parts(options, {QStringLiteral("startup"), QStringLiteral("idle"),
                                            QStringLiteral("limit"), QStringLiteral("slow")});
    BenchCommandLine::parse(options);
    parts.read(options);
    // The settings of every tool started here.
    const BenchFolder folder;
    const QString program = QStringLiteral(ATTITUDE_TOOL);
    // The tool's working folder: the source tree's data folder, which holds its aircraft.
    const QString data = QStringLiteral(ATTITUDE_DATA_DIR);
    const StreamingTool::Programs programs{program, QStringLiteral(ATTITUDE_SIMULATOR), data};

    if (parts.runs(QStringLiteral("startup")) && !startUp(program, data))
        return 1;
    if (parts.runs(QStringLiteral("idle")) && !idle(program, data))
        return 1;
    if (parts.runs(QStringLiteral("limit")) && !lineLimit(programs))
        return 1;
    if (parts.runs(QStringLiteral("slow")) && !slowRate(programs))
        return 1;
    return 0;
}
