// SPDX-License-Identifier: GPL-3.0-or-later
// The port's life as the operator meets it: what waiting for a missing port
// costs, how soon a port that comes back is followed, and what recording costs
// at the line's limit: beside the same run without recording, and its own work
// timed alone, which the runs' noise hides.
//
// Waiting and recording are measured on the real tool as its own process, with
// CPU time and context switches of all its threads from /proc. The time from a
// port's reappearance to its first packet applied is measured in this process, on
// the real window: a pseudo-terminal with a packet already waiting is linked in
// under the name the window waits for, and the clock runs from that link to the
// end of the received-data handler that applied the packet.

#include "BenchCommandLine.h"
#include "CaptureFile.h"
#include "ErrorCapture.h"
#include "EventLoop.h"
#include "MonotonicClock.h"
#include "PortEventTap.h"
#include "ProcessCost.h"
#include "PtyPeer.h"
#include "ResultTable.h"
#include "SensorLine.h"
#include "Stats.h"
#include "StreamingTool.h"
#include "TBComPort.h"
#include "ToolLikeApplication.h"
#include "ToolProcess.h"
#include "frmMain.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ms;
using ResultTable::row;

namespace {

constexpr int Reappearances = 20;
// Odd, as every other count of pairs: a median of an even count would be its upper
// middle (nearest rank).
constexpr int RecordingPairs = 5;
constexpr int LineRate = SensorLine::PacketsPerSecond;

int failure(const char *what)
{
    std::fprintf(stderr, "bench_port: %s\n", what);
    return 1;
}

using Cost = ToolProcess::Cost;

// The tool started on a port that is not there, waiting for it.
bool waitingCost(const QString &program, const QString &data, const QString &missing, Cost &cost)
{
    ToolProcess tool;
    if (tool.start(program, {QStringLiteral("--port"), missing}, data) < 0)
        return false;
    const qint64 deadline = MonotonicClock::now() + 20000000000;
    while (!tool.otherOutput().join('\n').contains(QLatin1String("the tool waits for it"))) {
        if (MonotonicClock::now() > deadline)
            return false;
        MonotonicClock::sleepFor(10000000);
    }
    // Once start-up's late work (the error box, its first frames) is over.
    cost = tool.settledCost();
    const bool ran = tool.running();
    tool.stop();
    return ran;
}

// The tool on attitude-sim at the line's limit, recording or not.
bool streamingCost(const StreamingTool::Programs &programs, const QString &record, Cost &cost)
{
    StreamingTool::Run run;
    const QStringList arguments =
        record.isEmpty() ? QStringList{} : QStringList{QStringLiteral("--record"), record};
    if (!StreamingTool::measure(programs, LineRate, arguments, run).isEmpty())
        return false;
    cost = run.cost;
    return record.isEmpty() || QFile(record).size() > 0;
}

// The CPU time, in ns, of one CaptureFile::write of the 4 bytes a received-data
// event carries on average at the line's limit, timed alone on this thread
// (system time included), the writes paced as the line paces them: the system's
// work for a write depends on how long ago the last one was. -1 without a file.
double recordingWork(const QString &path)
{
    constexpr int Writes = 1000;
    constexpr qint64 Pace = 1000000000 / LineRate;
    QString error;
    bool exists = false;
    const auto capture = CaptureFile::create(path, error, exists);
    if (!capture)
        return -1;
    const QByteArray bytes("\xff\x04\x10\xff", 4);
    const qint64 start = MonotonicClock::now();
    qint64 spent = 0;
    for (int i = 0; i < Writes; ++i) {
        MonotonicClock::sleepUntil(start + i * Pace);
        if (!ProcessCost::addOwnThreadCpuTime(spent, [&] { return capture->write(bytes); }))
            return -1;
    }
    return double(spent) / Writes;
}

} // namespace

int main(int argc, char *argv[])
{
    ToolLikeApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Waiting for a missing port, following one that comes back, recording."));
    BenchCommandLine::parse(options);
    const QString data = QStringLiteral(ATTITUDE_DATA_DIR);
    const BenchFolder &dir = application.folder();
    const QString program = QStringLiteral(ATTITUDE_TOOL);

    Cost waiting;
    if (!waitingCost(program, data, dir.filePath(QStringLiteral("missing")), waiting))
        return failure("the tool did not wait for its port");

    // What the window says of its port, each time, would mix with the table.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const ErrorCapture errors;
    const QString link = dir.filePath(QStringLiteral("sensor"));
    TfrmGL window(link);
    window.show();
    if (!window.link().waitingForPort())
        return failure("the window did not wait for its port");
    runFor(1000); // settle: the first frames
    std::vector<qint64> followed;
    qint64 linked = 0;
    qint64 applied = 0;
    quint64 packets = 0;
    PortEventTap received(window.link().port()->OnRxChar, [&](const auto &) {
        if (!applied && window.link().decoder().packets() > packets)
            applied = MonotonicClock::now();
    });
    for (int i = 0; i < Reappearances; ++i) {
        PtyPeer device;
        // Held raw until the window has it: the packet waits there whole.
        if (!device.isValid() || !device.holdPortSide(true) ||
            !device.send(QByteArray("\xff\x04") + char(i % 200)))
            return failure("no pseudo-terminal");
        packets = window.link().decoder().packets();
        applied = 0;
        // From the event loop, which is where the window waits.
        QTimer::singleShot(100, [&] {
            linked = MonotonicClock::now();
            if (!QFile::link(device.slavePath(), link))
                linked = -1;
        });
        const bool seen = runUntil([&] { return applied != 0 || linked < 0; }, 10000);
        if (!seen || linked < 0)
            return failure("the port that came back was not followed");
        followed.push_back(applied - linked);
        const qsizetype lost = errors.size();
        QFile::remove(link);
        device.hangUp();
        if (!runUntil([&] { return errors.size() > lost && window.link().waitingForPort(); }, 10000))
            return failure("the port that went was not waited for");
    }
    window.hide();

    // In pairs, the order turned each time, so that a drift of the machine's
    // speed does not fall on one side.
    std::vector<double> plain;
    std::vector<double> recording;
    std::vector<double> added;
    for (int i = 0; i < RecordingPairs; ++i) {
        for (const bool record : i % 2 ? std::array{true, false} : std::array{false, true}) {
            Cost cost;
            const QString file = record ? dir.filePath(QStringLiteral("capture-%1.bin").arg(i)) : QString();
            if (!streamingCost({program, QStringLiteral(ATTITUDE_SIMULATOR), data}, file, cost))
                return failure("the tool did not stream");
            (record ? recording : plain).push_back(cost.cores() * 100.0);
        }
        added.push_back(recording.back() - plain.back());
    }
    const double ownCost = recordingWork(dir.filePath(QStringLiteral("timed.bin")));
    if (ownCost < 0)
        return failure("no file to record to");

    // The goals, each written once.
    constexpr double BackWithinMs = 100;
    constexpr double RecordingPoints = 1; // percentage points of one core

    const double waited = waiting.stretch.seconds();
    row(QStringLiteral("Waiting %1 s for a missing port: CPU time").arg(waited, 0, 'f', 0),
        QStringLiteral("%1 s").arg(double(waiting.stretch.used.cpu) / 1e9, 0, 'f', 4), Goal::exactly(0, " s"),
        double(waiting.stretch.used.cpu));
    row(QStringLiteral("Waiting %1 s for a missing port: wake-ups (context switches)").arg(waited, 0, 'f', 0),
        QString::number(waiting.stretch.used.switches), Goal::exactly(0),
        double(waiting.stretch.used.switches));
    const qint64 slowest = *std::max_element(followed.begin(), followed.end());
    row(QStringLiteral("A port back to its first packet applied, median of %1 (slowest)").arg(Reappearances),
        ms(double(Stats::median(followed))) + QStringLiteral(" (") + ms(double(slowest)) +
            QStringLiteral(")"),
        Goal::below(BackWithinMs, " ms"), double(slowest) / 1e6);
    const auto figures = [](const std::vector<double> &values) {
        QStringList shown;
        for (const double value : values)
            shown << QString::number(value, 'f', 2);
        return shown.join(QStringLiteral(", "));
    };
    info(QStringLiteral("CPU at %1 packets/s, %2 runs each: not recording / recording (%)")
             .arg(LineRate)
             .arg(RecordingPairs),
         figures(plain) + QStringLiteral(" / ") + figures(recording));
    const double addedMedian = Stats::median(added);
    row(QStringLiteral("What recording adds at %1 packets/s, median of the pairs (each pair)").arg(LineRate),
        QStringLiteral("%1 percentage points (%2)").arg(addedMedian, 0, 'f', 2).arg(figures(added)),
        Goal::below(RecordingPoints, " percentage point"), addedMedian);
    const double ownPoints = ownCost * LineRate / 1e9 * 100.0;
    row(QStringLiteral("Recording's own work, timed alone: one write of 4 bytes"),
        QStringLiteral("%1 us; at %2 writes/s (one a packet, the most) %3 percentage points")
            .arg(ownCost / 1000.0, 0, 'f', 2)
            .arg(LineRate)
            .arg(ownPoints, 0, 'f', 3),
        Goal::below(RecordingPoints, " percentage point"), ownPoints);
    return errors.size() == Reappearances + 1 ? 0 : failure("the window reported more than its ports");
}
