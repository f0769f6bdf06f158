// The real tool as its own process on a pseudo-terminal: start-up to the first
// frame, what it costs while idle, what it costs at the line's limit, and its
// peak resident memory. The tool reports its frames through ATTITUDE_FRAME_LOG;
// CPU time, context switches and memory come from /proc. At the line's limit
// the project's simulated sensor, attitude-sim, plays.

#include "MonotonicClock.h"
#include "PtyPeer.h"
#include "ResultTable.h"
#include "SimulatorProcess.h"
#include "Stats.h"
#include "ToolProcess.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>

using ResultTable::ms;
using ResultTable::row;
using ResultTable::Verdict;

namespace {

constexpr int StartUps = 5;
constexpr int IdleSeconds = 10;
constexpr int StreamSeconds = 10;
constexpr int LineRate = 320;

void sleepFor(qint64 nanoseconds)
{
    MonotonicClock::sleepUntil(MonotonicClock::now() + nanoseconds);
}

struct Cost
{
    double seconds = 0;
    qint64 cpu = 0; // ns
    qint64 switches = 0;
    int frames = 0;
};

// What the tool spends between now and seconds later.
Cost measure(ToolProcess &tool, double seconds)
{
    Cost cost;
    const qint64 from = MonotonicClock::now();
    const qint64 cpu = tool.cpuTime();
    const qint64 switches = tool.contextSwitches();
    const qint64 to = from + qint64(seconds * 1e9);
    MonotonicClock::sleepUntil(to);
    cost.cpu = tool.cpuTime() - cpu;
    cost.switches = tool.contextSwitches() - switches;
    cost.seconds = double(MonotonicClock::now() - from) / 1e9;
    cost.frames = tool.framesBetween(from, to);
    return cost;
}

int failure(const char *what, const ToolProcess &tool)
{
    std::fprintf(stderr, "bench_process: %s: %s\n", what,
                 qPrintable(tool.otherOutput().join(QLatin1Char('\n'))));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // For the simulator's process.
    QCoreApplication application(argc, argv);
    const QString program = QStringLiteral(ATTITUDE_TOOL);
    const QString data = QDir(QStringLiteral(ATTITUDE_DATA_DIR)).exists(QStringLiteral("fighter.gl"))
                             ? QStringLiteral(ATTITUDE_DATA_DIR)
                             : QDir::currentPath();

    std::vector<qint64> startUps;
    Cost idle;
    qint64 peakKiB = 0;
    for (int run = 0; run < StartUps; ++run) {
        PtyPeer pty;
        ToolProcess tool;
        const qint64 began =
            pty.isValid() ? tool.start(program, {QStringLiteral("--port"), pty.slavePath()}, data) : -1;
        const qint64 first = began < 0 ? -1 : tool.waitForFirstFrame(20000);
        if (first < 0)
            return failure("the tool showed no frame", tool);
        startUps.push_back(first - began);
        if (run > 0)
            continue;
        // Whatever start-up leaves to do (placement, late exposes) is over by then.
        sleepFor(2000000000);
        idle = measure(tool, IdleSeconds);
        peakKiB = tool.peakResidentKiB();
    }

    // The line's limit, as the simulated sensor plays it.
    // What it says about its playing would mix with the table.
    SimulatorProcess simulator(SimulatorProcess::Errors::Dropped);
    if (!simulator.start(QStringLiteral(ATTITUDE_SIMULATOR),
                         {QStringLiteral("--rate"), QString::number(LineRate)})) {
        std::fprintf(stderr, "bench_process: the simulator gave no port\n");
        return 1;
    }
    const QString port = simulator.path();
    ToolProcess tool;
    if (tool.start(program, {QStringLiteral("--port"), port}, data) < 0 || tool.waitForFirstFrame(20000) < 0)
        return failure("the tool showed no frame", tool);
    // The first seconds let the stream settle; the next ones are measured.
    sleepFor(2000000000);
    const Cost streaming = measure(tool, StreamSeconds);
    if (!tool.running())
        return failure("the tool ended while streaming", tool);
    peakKiB = std::max(peakKiB, tool.peakResidentKiB());
    tool.stop();

    const qint64 startUp = Stats::median(startUps);
    const qint64 slowest = *std::max_element(startUps.begin(), startUps.end());
    row(QStringLiteral("Start-up to the first frame swapped, median of %1 (slowest)").arg(StartUps),
        ms(double(startUp), 1) + QStringLiteral(" (") + ms(double(slowest), 1) + QStringLiteral(")"),
        QStringLiteral("<= 250 ms"), ResultTable::verdict(startUp <= 250000000));
    row(QStringLiteral("Idle %1 s, port open: CPU time").arg(IdleSeconds),
        QStringLiteral("%1 s").arg(double(idle.cpu) / 1e9, 0, 'f', 4), QStringLiteral("< 0.01 s"),
        ResultTable::verdict(idle.cpu < 10000000));
    row(QStringLiteral("Idle %1 s, port open: frames").arg(IdleSeconds), QString::number(idle.frames),
        QStringLiteral("0"), ResultTable::verdict(idle.frames == 0));
    row(QStringLiteral("Idle %1 s, port open: wake-ups (context switches)").arg(IdleSeconds),
        QString::number(idle.switches), QStringLiteral("-"), Verdict::Info);
    const double cores = double(streaming.cpu) / 1e9 / streaming.seconds;
    row(QStringLiteral("CPU at %1 packets/s from attitude-sim, all threads of the tool").arg(LineRate),
        QStringLiteral("%1% of one core").arg(cores * 100.0, 0, 'f', 1), QStringLiteral("< 25%"),
        ResultTable::verdict(cores < 0.25));
    const double fps = double(streaming.frames) / streaming.seconds;
    row(QStringLiteral("Frames at %1 packets/s from attitude-sim").arg(LineRate),
        QStringLiteral("%1 /s").arg(fps, 0, 'f', 1), QStringLiteral("<= 60 /s"),
        ResultTable::verdict(fps <= 60.0));
    row(QStringLiteral("Peak resident memory (VmHWM)"),
        QStringLiteral("%1 MB").arg(double(peakKiB) / 1024.0, 0, 'f', 1), QStringLiteral("< 130 MB"),
        ResultTable::verdict(peakKiB < 130 * 1024));
    return 0;
}
