// SPDX-License-Identifier: GPL-3.0-or-later
// The port's life as the operator meets it: what waiting for a missing port
// costs, how soon a port that comes back is followed, and what recording costs
// at the line's limit: its own work timed alone, held to the tool's CPU there,
// and, as information, beside the same run without recording, whose noise hides
// it.
//
// Waiting and recording are measured on the real tool as its own process, with
// CPU time and context switches of all its threads from /proc. The time from a
// port's reappearance to its first packet applied is measured in this process, on
// the real window: a pseudo-terminal with a packet already waiting is linked in
// under the name the window waits for, and the clock runs from that link to the
// end of the received-data handler that applied the packet. It is held to a port
// opened at once, in turns with it: a link of its own opening a pseudo-terminal
// with a packet waiting, from Open to the packet applied.

#include "BenchCommandLine.h"
#include "CaptureFile.h"
#include "ErrorCapture.h"
#include "EventLoop.h"
#include "InTurns.h"
#include "LinkPort.h"
#include "MonotonicClock.h"
#include "ProcessCost.h"
#include "PtyPeer.h"
#include "ResultTable.h"
#include "SensorLine.h"
#include "SensorLink.h"
#include "Stats.h"
#include "StreamingTool.h"
#include "ToolLikeApplication.h"
#include "ToolProcess.h"
#include "frmMain.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ms;
using ResultTable::ratioRow;
using ResultTable::row;

namespace {

// Odd, as every count of pairs: a median of an even count would be its upper
// middle (nearest rank).
constexpr int Reappearances = 21;
constexpr int LineRate = SensorLine::PacketsPerSecond;

// The goals, each written once; doc/benchmarks.md gives where each comes from.
constexpr double BackOverOpened = 1.5;
constexpr double RecordingOverTool = 0.10;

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
double recordingWork(const QString &path, int writes)
{
    constexpr qint64 Pace = 1000000000 / LineRate;
    QString error;
    bool exists = false;
    const auto capture = CaptureFile::create(path, error, exists);
    if (!capture)
        return -1;
    const QByteArray bytes("\xff\x04\x10\xff", 4);
    const qint64 start = MonotonicClock::now();
    qint64 spent = 0;
    for (int i = 0; i < writes; ++i) {
        MonotonicClock::sleepUntil(start + i * Pace);
        if (!ProcessCost::addOwnThreadCpuTime(spent, [&] { return capture->write(bytes); }))
            return -1;
    }
    return double(spent) / writes;
}

// A port that is there, opened at once: a link of its own on a pseudo-terminal
// with a packet already waiting, from Open to the packet applied; ns, or -1.
qint64 openedAtOnce(int value)
{
    PtyPeer device;
    if (!device.isValid() || !device.holdPortSide(true) || !device.send(QByteArray("\xff\x04") + char(value)))
        return -1;
    // As when a port comes back: the packet has crossed to the port's side
    // (a kernel worker moves it) before the port is opened.
    if (!runUntil([&device] { return device.waitingAtPort() >= 3; }, 10000))
        return -1;
    SensorLink link(device.slavePath());
    qint64 applied = 0;
    QObject::connect(&link, &SensorLink::readingsApplied, [&applied](const SensorLink::Batch &batch) {
        if (!applied && !batch.packets.empty())
            applied = MonotonicClock::now();
    });
    const qint64 opening = MonotonicClock::now();
    if (link.open().failed())
        return -1;
    return runUntil([&applied] { return applied != 0; }, 10000) ? applied - opening : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    ToolLikeApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Waiting for a missing port, following one that comes back, recording."));
    BenchCommandLine::Parts parts(
        options, {QStringLiteral("waiting"), QStringLiteral("back"), QStringLiteral("recording")});
    BenchCommandLine::parse(options);
    parts.read(options);
    const QString data = QStringLiteral(ATTITUDE_DATA_DIR);
    const BenchFolder &dir = application.folder();
    const QString program = QStringLiteral(ATTITUDE_TOOL);

    if (parts.runs(QStringLiteral("waiting"))) {
        Cost waiting;
        if (!waitingCost(program, data, dir.filePath(QStringLiteral("missing")), waiting))
            return failure("the tool did not wait for its port");
        ResultTable::part("waiting");
        const double waited = waiting.stretch.seconds();
        row(QStringLiteral("Waiting %1 s for a missing port: CPU time").arg(waited, 0, 'f', 0),
            QStringLiteral("%1 s").arg(double(waiting.stretch.used.cpu) / 1e9, 0, 'f', 4),
            Goal::exactly(0, " s"), double(waiting.stretch.used.cpu));
        row(QStringLiteral("Waiting %1 s for a missing port: wake-ups (context switches)")
                .arg(waited, 0, 'f', 0),
            QString::number(waiting.stretch.used.switches), Goal::exactly(0),
            double(waiting.stretch.used.switches));
    }

    if (parts.runs(QStringLiteral("back"))) {
        // What the window says of its port, each time, would mix with the table.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        const ErrorCapture errors;
        const QString link = dir.filePath(QStringLiteral("sensor"));
        TfrmGL window(link);
        window.show();
        if (!window.link().waitingForPort())
            return failure("the window did not wait for its port");
        runFor(1000); // settle: the first frames
        qint64 linked = 0;
        qint64 applied = 0;
        quint64 packets = 0;
        QObject::connect(serialPortOf(window.link()), &SerialPort::received, [&] {
            if (!applied && window.link().decoder().packets() > packets)
                applied = MonotonicClock::now();
        });
        // The window's port back, in turns with a port opened at once.
        enum Side
        {
            Back,
            Opened
        };
        InTurns turns({QStringLiteral("a port back"), QStringLiteral("a port opened at once")}, {Opened},
                      Reappearances);
        const bool ran = turns.run([&](int side, int round) -> std::optional<double> {
            if (side == Opened) {
                const qint64 opened = openedAtOnce(round % 200);
                return opened < 0 ? std::nullopt : std::optional<double>(double(opened));
            }
            PtyPeer device;
            // Held raw until the window has it: the packet waits there whole.
            if (!device.isValid() || !device.holdPortSide(true) ||
                !device.send(QByteArray("\xff\x04") + char(round % 200)))
                return std::nullopt;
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
                return std::nullopt;
            const double followed = double(applied - linked);
            const qsizetype lost = errors.size();
            QFile::remove(link);
            device.hangUp();
            if (!runUntil([&] { return errors.size() > lost && window.link().waitingForPort(); }, 10000))
                return std::nullopt;
            return followed;
        });
        window.hide();
        if (!ran)
            return failure("a port that came back was not followed, or one there did not open");
        ResultTable::part("back");
        const auto medianAndSlowest = [](const std::vector<double> &times) {
            return ms(Stats::median(times)) + QStringLiteral(" (") +
                   ms(*std::max_element(times.begin(), times.end())) + QStringLiteral(")");
        };
        info(QStringLiteral("A port back to its first packet applied, median of %1 (slowest)")
                 .arg(Reappearances),
             medianAndSlowest(turns.values(Back)));
        info(QStringLiteral("A port there, opened to its first packet applied, median of %1 (slowest)")
                 .arg(Reappearances),
             medianAndSlowest(turns.values(Opened)));
        ratioRow(QStringLiteral("A port back against a port opened at once, in turns"),
                 turns.pairs(Back, Opened), Goal::atMost(BackOverOpened, "x"));
        if (errors.size() != Reappearances * (turns.ranAgain().isEmpty() ? 1 : 2) + 1)
            return failure("the window reported more than its ports");
    }

    if (parts.runs(QStringLiteral("recording"))) {
        // The tool not recording and recording, and recording's own work timed
        // alone, in turns, so that a drift of the machine's speed falls on every side.
        enum Side
        {
            Plain,
            Recording,
            OwnWork
        };
        const StreamingTool::Programs programs{program, QStringLiteral(ATTITUDE_SIMULATOR), data};
        InTurns turns({QStringLiteral("the tool not recording"), QStringLiteral("the tool recording"),
                       QStringLiteral("recording's own work")},
                      {Plain});
        int files = 0;
        const bool ran = turns.run([&](int side, int) -> std::optional<double> {
            const QString file = dir.filePath(QStringLiteral("capture-%1.bin").arg(files++));
            if (side == OwnWork) {
                // As many writes as the line carries in a few seconds.
                const double ns = recordingWork(file, 3 * LineRate);
                return ns < 0 ? std::nullopt : std::optional<double>(ns * LineRate / 1e9);
            }
            Cost cost;
            if (!streamingCost(programs, side == Recording ? file : QString(), cost))
                return std::nullopt;
            return cost.cores();
        });
        if (!ran)
            return failure("the tool did not stream, or recorded nothing");
        ResultTable::part("recording");
        const auto percents = [](const std::vector<double> &cores) {
            QStringList shown;
            for (const double value : cores)
                shown << QString::number(value * 100.0, 'f', 2);
            return shown.join(QStringLiteral(", "));
        };
        info(QStringLiteral("CPU at %1 packets/s, each round: not recording / recording (%)").arg(LineRate),
             percents(turns.values(Plain)) + QStringLiteral(" / ") + percents(turns.values(Recording)));
        std::vector<double> added;
        for (int i = 0; i < turns.rounds(); ++i)
            added.push_back(turns.values(Recording)[std::size_t(i)] - turns.values(Plain)[std::size_t(i)]);
        info(QStringLiteral(
                 "What recording adds at %1 packets/s, the whole tool, median of the pairs (each pair)")
                 .arg(LineRate),
             QStringLiteral("%1 percentage points (%2)")
                 .arg(Stats::median(added) * 100.0, 0, 'f', 2)
                 .arg(percents(added)));
        info(QStringLiteral(
                 "Recording's own work, timed alone: a write of 4 bytes paced as the line paces them, "
                 "at %1 writes/s (one a packet, the most), each round (% of one core)")
                 .arg(LineRate),
             percents(turns.values(OwnWork)));
        ratioRow(QStringLiteral("Recording's own work against the tool's CPU at %1 packets/s, in turns")
                     .arg(LineRate),
                 turns.pairs(OwnWork, Plain), Goal::atMost(RecordingOverTool, "x"));
    }
    return 0;
}
