// SPDX-License-Identifier: GPL-3.0-or-later
// Packet-to-picture latency, frame render time, frame coalescing and CPU of the
// real window on a real pseudo-terminal, in one process, with the control panel
// hidden and shown, and with the channels window open beside it.
//
// A writer thread plays the sensor on the pseudo-terminal's master: channel 4
// packets whose value counts up, each in one write at an absolute deadline. The
// window opens the slave by its path as it would open the device. Latency runs
// from the return of a packet's write to the swap of the frame that shows it.
// A packet overtaken before a frame starts is shown by no frame of its own; for
// those the time until a frame shows it or a later packet is given beside. CPU
// is that of the window's threads: all of this process's but the writer's.
//
// Each goal holds a figure to a reference measured in the same run, in turns:
// the view's frame to the floor's (a view of the same size that only clears and
// swaps), a latency to the render time of the same run, the panel shown or the
// channels window open to the same runs without them.
//
//   bench_window [--maximized] [--only render|panel|channels-latency|burst]

#include "BenchCommandLine.h"
#include "ErrorCapture.h"
#include "EventLoop.h"
#include "FrameRecorder.h"
#include "FrameTimer.h"
#include "GLView.h"
#include "InTurns.h"
#include "Instrument.h"
#include "MonotonicClock.h"
#include "PacedWriter.h"
#include "ProcessCost.h"
#include "PtyPeer.h"
#include "ResultTable.h"
#include "SensorLine.h"
#include "Stats.h"
#include "SteadyState.h"
#include "ToolLikeApplication.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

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

constexpr int LineRate = SensorLine::PacketsPerSecond;
constexpr int SlowRate = 50; // a slow sensor's, where every packet gets a frame of its own
// Each run of a pair this long, measured after a first second not counted.
constexpr int RunSeconds = 5;
// The frames of each of the view's and the floor's runs, at the slow rate's pace.
constexpr int RenderFrames = 100;
constexpr int BurstPackets = 1000;
constexpr int Channel = 4;
// Values cycle through 0..253; a packet is told from the one 254 packets
// before it by its write time, more than 0.7 s apart at the line's limit.
constexpr int Cycle = 254;

QByteArray packet(int index)
{
    return QByteArray{"\xff"} + char(Channel) + char(index % Cycle);
}

struct Run
{
    std::vector<qint64> shownLatencies; // ns, one per packet a frame showed, after the warm-up
    std::vector<qint64> latencies;      // ns, one per packet after the warm-up, shown or overtaken
    std::vector<qint64> renders;        // ns, update request to swap, one per frame
    int packets = 0;
    int unseen = 0; // packets no frame showed
    int frames = 0;
    int events = 0;
    int maxFramesPerEvent = 0; // most frames swapped between two events
    double seconds = 0;
    int lateWrites = 0;
    // Writes that took over a millisecond themselves: the writer runs at real-time
    // priority, so the machine stalled, and the latency's tail is then its own.
    int slowWrites = 0;
    double cores = 0; // CPU of the window's threads: 1 is one core busy
};

class WindowBench
{
public:
    WindowBench(TfrmGL &window, PtyPeer &pty) : m_pty(pty), m_recorder(window, Channel) {}

    // Streams packets at rate for a second of warm-up and seconds more, and
    // measures every packet after the warm-up.
    Run stream(int rate, int seconds = RunSeconds)
    {
        const int warmUp = rate;
        const int count = warmUp + rate * seconds;
        m_recorder.clear();
        PacedWriter writer(m_pty.master(), rate, count, packet);
        const qint64 start = MonotonicClock::now() + 200000000;
        QEventLoop written;
        writer.start(start, [&written] {
            QMetaObject::invokeMethod(&written, &QEventLoop::quit, Qt::QueuedConnection);
        });
        const qint64 end = start + qint64(count) * 1000000000 / rate;
        const SteadyState::Stretch stretch =
            SteadyState::measure(ProcessCost::ownProcess(), SteadyState::Passing::RunningEvents,
                                 start - MonotonicClock::now(), end - start, {writer.threadId()});
        // A writer that fell behind its deadlines still writes every packet.
        if (!writer.finished())
            written.exec();
        runFor(300);
        writer.join();

        Run run;
        run.packets = count - warmUp;
        run.lateWrites = writer.lateWrites();
        run.seconds = double(end - start) / 1e9;
        run.cores = stretch.cores();
        const auto &began = writer.writeBegan();
        const auto &returned = writer.writeReturned();
        const auto &frames = m_recorder.frames();
        for (int i = warmUp; i < count; ++i)
            run.slowWrites += returned[std::size_t(i)] - began[std::size_t(i)] > 1000000 ? 1 : 0;

        // The packet each frame showed: the latest one with the value it drew
        // whose write had begun when the frame started.
        std::vector<int> shown; // per frame, the newest packet on screen after it
        int latest = -1;
        for (const auto &frame : frames) {
            const auto written =
                int(std::upper_bound(began.begin(), began.end(), frame.started) - began.begin());
            int index = -1;
            if (written > 0 && written - 1 >= frame.shownValue)
                index = written - 1 - (written - 1 - frame.shownValue) % Cycle;
            if (index > latest && index >= warmUp)
                run.shownLatencies.push_back(frame.swapped - returned[std::size_t(index)]);
            latest = std::max(latest, index);
            shown.push_back(latest);
            if (frame.started >= start)
                run.renders.push_back(frame.swapped - frame.started);
        }
        // Every packet, shown itself or overtaken: until a frame shows it or a later one.
        std::size_t f = 0;
        for (int i = warmUp; i < count; ++i) {
            while (f < frames.size() && shown[f] < i)
                ++f;
            if (f == frames.size()) {
                ++run.unseen;
                continue;
            }
            run.latencies.push_back(frames[f].swapped - returned[std::size_t(i)]);
        }

        run.frames = int(std::count_if(frames.begin(), frames.end(), [start](const FrameRecorder::Frame &fr) {
            return fr.started >= start;
        }));
        const auto &events = m_recorder.events();
        run.events = int(events.size());
        // Frames between one event and the next (and after the last).
        std::size_t e = 0;
        int sinceEvent = 0;
        for (const auto &frame : frames) {
            if (frame.started < start)
                continue;
            bool newEvent = false;
            while (e < events.size() && events[e].handled <= frame.started) {
                ++e;
                newEvent = true;
            }
            sinceEvent = newEvent ? 1 : sinceEvent + 1;
            run.maxFramesPerEvent = std::max(run.maxFramesPerEvent, sinceEvent);
        }
        return run;
    }

    // Delivers packets in one piece while the window is busy, so that all of
    // them are waiting before it paints again; counts the frames that follow.
    int burst(int packets, int &events, bool &allShown)
    {
        runFor(300);
        m_recorder.clear();
        QByteArray bytes;
        for (int i = 0; i < packets; ++i)
            bytes += packet(i);
        (void)m_pty.send(bytes);
        // The line moves the bytes to the port's side on a kernel worker: wait,
        // still blocking the window, until all of them are there.
        const qint64 deadline = MonotonicClock::now() + 2000000000;
        while (m_pty.waitingAtPort() < bytes.size() && MonotonicClock::now() < deadline)
            MonotonicClock::sleepUntil(MonotonicClock::now() + 100000);
        runFor(500);
        events = int(m_recorder.events().size());
        const auto &frames = m_recorder.frames();
        allShown = !frames.empty() && frames.back().shownValue == (packets - 1) % Cycle;
        return int(frames.size());
    }

private:
    PtyPeer &m_pty;
    FrameRecorder m_recorder;
};

// CPU of the window's threads while its view draws a frame every 17 ms, as it
// does at the line's limit, with no data coming in; frames a second beside.
SteadyState::Stretch atRefreshRate(GLView &view, int &frames)
{
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, &view, [&view] { view.requestUpdate(); });
    std::vector<qint64> swapped;
    const auto connection = QObject::connect(&view, &GLView::frameSwapped,
                                             [&swapped] { swapped.push_back(MonotonicClock::now()); });
    pace.start(17);
    const SteadyState::Stretch stretch = SteadyState::measure(
        ProcessCost::ownProcess(), SteadyState::Passing::RunningEvents, 200000000, 5000000000);
    QObject::disconnect(connection);
    frames = int(std::count_if(swapped.begin(), swapped.end(),
                               [&](qint64 t) { return t >= stretch.from && t < stretch.to; }));
    return stretch;
}

// Shows or hides the control panel as the operator does, with its speed button.
bool showPanel(TfrmGL &window, bool shown)
{
    auto *button = window.findChild<QAbstractButton *>(QStringLiteral("SpeedButton2"));
    auto *panel = window.findChild<QWidget *>(QStringLiteral("GroupBox"));
    if (!button || !panel)
        return false;
    if (button->isChecked() != shown)
        button->click();
    // What the panel covers or uncovers is drawn again: over before a run starts.
    runFor(500);
    return panel->isVisible() == shown;
}

// Adds a run's packets and frames to those of the runs before it.
void addRun(Run &into, const Run &run)
{
    for (auto [to, from] : {std::pair{&into.shownLatencies, &run.shownLatencies},
                            {&into.latencies, &run.latencies},
                            {&into.renders, &run.renders}})
        to->insert(to->end(), from->begin(), from->end());
    into.packets += run.packets;
    into.unseen += run.unseen;
    into.frames += run.frames;
    into.events += run.events;
    into.maxFramesPerEvent = std::max(into.maxFramesPerEvent, run.maxFramesPerEvent);
    into.seconds += run.seconds;
    into.lateWrites += run.lateWrites;
    into.slowWrites += run.slowWrites;
}

int failure(const QString &what)
{
    std::fprintf(stderr, "bench_window: %s\n", qPrintable(what));
    return 1;
}

// The goals, each written once; doc/benchmarks.md gives where each comes from.
constexpr double RenderOverFloor = 2.0;
constexpr double LatencyOverRender = 1.4;
constexpr double PanelLatencyOverHidden = 1.3;
constexpr double PanelTailOverHidden = 1.3;
constexpr double PanelCpuOverHidden = 1.25;
constexpr double LineTailOverRender = 6.65;
constexpr double ChannelsLatencyOverClosed = 1.2;
constexpr double FramesPerRefresh = 1;

QString eachFigure(const std::vector<double> &values, int decimals)
{
    QStringList shown;
    for (const double value : values)
        shown << QString::number(value, 'f', decimals);
    return shown.join(QStringLiteral(", "));
}

// The view's frames against the floor's: a view of the same size with no model,
// which only clears and swaps, beside the window. Both drawn at the slow rate's
// pace with no data, their frames asked for by the benchmark, in turns.
bool renderInTurns(TfrmGL &window)
{
    GLView &view = *window.glView();
    ViewState empty;
    GLView floor(empty);
    floor.resize(view.size());
    // Beside the window, as far as the screen lets it.
    if (const QScreen *screen = window.screen())
        floor.setPosition(screen->geometry().bottomRight() - QPoint(floor.width(), floor.height()));
    floor.show();
    if (!runUntil([&floor] { return floor.isExposed(); }, 10000))
        return false;
    FrameTimer viewTimer(view);
    FrameTimer floorTimer(floor);
    (void)viewTimer.frames(10);
    (void)floorTimer.frames(10);
    enum Side
    {
        View,
        Floor
    };
    InTurns turns({QStringLiteral("the view"), QStringLiteral("the floor")}, {Floor});
    const bool ran = turns.run([&](int side, int) -> std::optional<double> {
        const std::vector<qint64> frames =
            (side == View ? viewTimer : floorTimer).frames(RenderFrames, 1000000000 / SlowRate);
        if (int(frames.size()) != RenderFrames)
            return std::nullopt;
        return double(Stats::median(frames));
    });
    if (!ran)
        return false;
    ResultTable::part("render");
    info(QStringLiteral("The view's frame (update request to swap), median of each run of %1 at %2 frames/s")
             .arg(RenderFrames)
             .arg(SlowRate),
         eachFigure(turns.values(View), 0) + QStringLiteral(" ns"));
    info(QStringLiteral("The floor's frame: a view of the same size that only clears and swaps, each run"),
         eachFigure(turns.values(Floor), 0) + QStringLiteral(" ns"));
    ratioRow(QStringLiteral("The view's frame against the floor's, in turns"), turns.pairs(View, Floor),
             Goal::atMost(RenderOverFloor, "x"));
    return true;
}

// What the runs at one rate gave, with the panel hidden and shown: every run's
// packets and frames together, and each run by its pair.
struct Rate
{
    int rate = 0;
    Run hidden;
    Run shown;
    std::vector<std::vector<Run>> runs; // [hidden, shown][pair]
    std::optional<InTurns> turns;
};

enum PanelSide
{
    Hidden,
    Shown
};

// A figure of each pair's runs on one side.
template <typename Figure> std::vector<double> each(const Rate &rate, PanelSide side, Figure figure)
{
    std::vector<double> all;
    for (const Run &run : rate.runs[std::size_t(side)])
        all.push_back(double(figure(run)));
    return all;
}

qint64 medianLatency(const Run &run)
{
    return Stats::median(run.shownLatencies);
}
qint64 tailLatency(const Run &run)
{
    return Stats::percentile(run.shownLatencies, 0.99);
}
qint64 medianRender(const Run &run)
{
    return Stats::median(run.renders);
}

// The panel hidden and shown in turns at a rate, measured alike.
bool panelInTurns(TfrmGL &window, WindowBench &bench, Rate &rate)
{
    rate.runs.assign(2, std::vector<Run>(InTurns::Rounds));
    rate.turns.emplace(QStringList{QStringLiteral("the panel hidden"), QStringLiteral("the panel shown")},
                       std::vector<int>{Hidden});
    const bool ran = rate.turns->run([&](int side, int pair) -> std::optional<double> {
        if (!showPanel(window, side == Shown)) {
            std::fputs("bench_window: the control panel did not show or hide\n", stderr);
            return std::nullopt;
        }
        const Run run = bench.stream(rate.rate);
        rate.runs[std::size_t(side)][std::size_t(pair)] = run;
        return run.cores;
    });
    if (!ran)
        return false;
    for (const PanelSide side : {Hidden, Shown})
        for (const Run &run : rate.runs[std::size_t(side)])
            addRun(side == Shown ? rate.shown : rate.hidden, run);
    return true;
}

void panelRows(const Rate &slow, const Rate &fast, double refresh)
{
    ResultTable::part("panel");
    const auto inMs = [](qint64 ns) { return ms(double(ns)); };
    const auto inMsEach = [](const std::vector<double> &ns) {
        QStringList shown;
        for (const double value : ns)
            shown << QString::number(value / 1e6, 'f', 2);
        return shown.join(QStringLiteral(", ")) + QStringLiteral(" ms");
    };
    for (const Rate *r : {&slow, &fast}) {
        const InTurns &turns = *r->turns;
        const QString at = QStringLiteral(" at %1 packets/s").arg(r->rate);
        const QString shownAt = at + QStringLiteral(" with the panel shown");
        const std::vector<double> renders = each(*r, Hidden, medianRender);
        const std::vector<double> latencies = each(*r, Hidden, medianLatency);
        const std::vector<double> tails = each(*r, Hidden, tailLatency);
        if (r == &slow) {
            info(QStringLiteral("Frame render time (update request to swap)") + at +
                     QStringLiteral(", panel hidden, median of every run"),
                 inMs(Stats::median(r->hidden.renders)));
            info(QStringLiteral("Latency") + at + QStringLiteral(", median / 99th percentile of every run"),
                 inMs(Stats::median(r->hidden.shownLatencies)) + QStringLiteral(" / ") +
                     inMs(Stats::percentile(r->hidden.shownLatencies, 0.99)));
            info(QStringLiteral("Latency") + at + QStringLiteral(", median of each run / its render time"),
                 inMsEach(latencies) + QStringLiteral(" / ") + inMsEach(renders));
            ratioRow(QStringLiteral("Latency") + at + QStringLiteral(" against the render time of its run"),
                     turns.pairs(latencies, renders), Goal::atMost(LatencyOverRender, "x"));
            info(QStringLiteral("Latency") + shownAt +
                     QStringLiteral(", median / 99th percentile of every run"),
                 inMs(Stats::median(r->shown.shownLatencies)) + QStringLiteral(" / ") +
                     inMs(Stats::percentile(r->shown.shownLatencies, 0.99)));
            ratioRow(QStringLiteral("Latency") + shownAt +
                         QStringLiteral(" against hidden, in turns, medians"),
                     turns.pairs(each(*r, Shown, medianLatency), latencies),
                     Goal::atMost(PanelLatencyOverHidden, "x"));
            ratioRow(QStringLiteral("Latency") + shownAt +
                         QStringLiteral(" against hidden, in turns, 99th percentiles"),
                     turns.pairs(each(*r, Shown, tailLatency), tails),
                     Goal::atMost(PanelTailOverHidden, "x"));
        } else {
            info(QStringLiteral("Latency") + at + QStringLiteral(", median / 99th percentile of every run"),
                 inMs(Stats::median(r->hidden.shownLatencies)) + QStringLiteral(" / ") +
                     inMs(Stats::percentile(r->hidden.shownLatencies, 0.99)));
            info(QStringLiteral("Latency") + at +
                     QStringLiteral(", 99th percentile of each run / its render time"),
                 inMsEach(tails) + QStringLiteral(" / ") + inMsEach(renders));
            ratioRow(QStringLiteral("Latency") + at +
                         QStringLiteral(", 99th percentile against the render time of its run"),
                     turns.pairs(tails, renders), Goal::atMost(LineTailOverRender, "x"));
            info(QStringLiteral("Latency") + shownAt +
                     QStringLiteral(", median / 99th percentile of every run"),
                 inMs(Stats::median(r->shown.shownLatencies)) + QStringLiteral(" / ") +
                     inMs(Stats::percentile(r->shown.shownLatencies, 0.99)));
        }
        info(QStringLiteral("Packets a frame showed") + at + QStringLiteral(", panel hidden / shown"),
             QStringLiteral("%1 / %2 of %3")
                 .arg(r->hidden.shownLatencies.size())
                 .arg(r->shown.shownLatencies.size())
                 .arg(r->hidden.packets));
        info(QStringLiteral("Until every packet is on screen") + at + QStringLiteral(", median / 99th"),
             inMs(Stats::median(r->hidden.latencies)) + QStringLiteral(" / ") +
                 inMs(Stats::percentile(r->hidden.latencies, 0.99)));
        row(QStringLiteral("Packets never on screen") + at + QStringLiteral(", panel hidden / shown"),
            QStringLiteral("%1 / %2").arg(r->hidden.unseen).arg(r->shown.unseen), Goal::exactly(0),
            r->hidden.unseen + r->shown.unseen);
        info(QStringLiteral("CPU of the window's threads") + at +
                 QStringLiteral(", panel hidden / shown, each pair"),
             eachFigure(turns.values(Hidden), 3) + QStringLiteral(" / ") +
                 eachFigure(turns.values(Shown), 3) + QStringLiteral(" of one core"));
        ratioRow(QStringLiteral("CPU of the window's threads") + shownAt +
                     QStringLiteral(" against hidden, in turns"),
                 turns.pairs(Shown, Hidden), Goal::atMost(PanelCpuOverHidden, "x"));
        if (const int late = r->hidden.lateWrites + r->shown.lateWrites)
            info(QStringLiteral("Writes more than 1 ms late") + at, QString::number(late));
        info(QStringLiteral("Writes that took more than 1 ms themselves") + at +
                 QStringLiteral(", panel hidden / shown"),
             QStringLiteral("%1 / %2 of %3")
                 .arg(r->hidden.slowWrites)
                 .arg(r->shown.slowWrites)
                 .arg(r->hidden.packets));
    }
    info(QStringLiteral("Received-data events at %1 packets/s").arg(LineRate),
         QStringLiteral("%1 /s").arg(double(fast.hidden.events) / fast.hidden.seconds, 0, 'f', 1));
    const double fps = double(fast.hidden.frames) / fast.hidden.seconds;
    row(QStringLiteral("Frames at %1 packets/s").arg(LineRate), QStringLiteral("%1 /s").arg(fps, 0, 'f', 1),
        Goal::atMost(FramesPerRefresh * refresh, " /s", 0).from(QStringLiteral("the screen's refresh")), fps);
    row(QStringLiteral("Frames per received-data event at %1 packets/s").arg(LineRate),
        QStringLiteral("%1 (most between two events: %2)")
            .arg(fast.hidden.events ? double(fast.hidden.frames) / fast.hidden.events : 0.0, 0, 'f', 3)
            .arg(fast.hidden.maxFramesPerEvent),
        Goal::atMost(1), fast.hidden.maxFramesPerEvent);
}

// The channels window closed and open beside the view, fed as the tool feeds
// it, at the slow rate, in turns; the panel hidden.
bool channelsInTurns(TfrmGL &window, WindowBench &bench)
{
    if (!showPanel(window, false)) {
        std::fputs("bench_window: the control panel did not hide\n", stderr);
        return false;
    }
    Instrument instrument(&window);
    QObject::connect(&window.link(), &SensorLink::readingsApplied, &instrument, &Instrument::take);
    instrument.followView(&window);
    enum Side
    {
        Closed,
        Open
    };
    std::vector<std::vector<double>> cpu(2, std::vector<double>(InTurns::Rounds));
    InTurns turns({QStringLiteral("the channels window closed"), QStringLiteral("the channels window open")},
                  {Closed});
    const bool ran = turns.run([&](int side, int pair) -> std::optional<double> {
        if (side == Open)
            instrument.showChannels();
        else
            instrument.hideChannels();
        runFor(500);
        const Run run = bench.stream(SlowRate);
        cpu[std::size_t(side)][std::size_t(pair)] = run.cores;
        return double(Stats::median(run.shownLatencies));
    });
    instrument.hideChannels();
    runFor(300);
    if (!ran)
        return false;
    ResultTable::part("channels-latency");
    const auto inMsEach = [](const std::vector<double> &ns) {
        QStringList shown;
        for (const double value : ns)
            shown << QString::number(value / 1e6, 'f', 2);
        return shown.join(QStringLiteral(", ")) + QStringLiteral(" ms");
    };
    info(QStringLiteral("Latency at %1 packets/s, median of each run, channels window closed / open")
             .arg(SlowRate),
         inMsEach(turns.values(Closed)) + QStringLiteral(" / ") + inMsEach(turns.values(Open)));
    ratioRow(QStringLiteral("Latency at %1 packets/s, channels window open against closed, in turns")
                 .arg(SlowRate),
             turns.pairs(Open, Closed), Goal::atMost(ChannelsLatencyOverClosed, "x"));
    info(QStringLiteral(
             "CPU of the window's threads at %1 packets/s, channels window closed / open, each pair")
             .arg(SlowRate),
         eachFigure(cpu[Closed], 3) + QStringLiteral(" / ") + eachFigure(cpu[Open], 3) +
             QStringLiteral(" of one core"));
    return true;
}

void burstRows(WindowBench &bench, GLView &view)
{
    int events = 0;
    bool shown = false;
    const int frames = bench.burst(BurstPackets, events, shown);
    int idleFrames = 0;
    const SteadyState::Stretch idle = atRefreshRate(view, idleFrames);
    ResultTable::part("burst");
    info(QStringLiteral("CPU at %1 frames/s and no data: the window")
             .arg(double(idleFrames) / idle.seconds(), 0, 'f', 0),
         percentOfACore(idle.cores()));
    row(QStringLiteral("Frames for a burst of %1 packets before one paint").arg(BurstPackets),
        QStringLiteral("%1 (%2 events%3)")
            .arg(frames)
            .arg(events)
            .arg(shown ? "" : ", last packet NOT shown"),
        Goal::exactly(1), shown ? frames : -1);
}

} // namespace

int main(int argc, char *argv[])
{
    ToolLikeApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Latency, frames and CPU of the tool's window."));
    const QCommandLineOption maximized(
        QStringLiteral("maximized"),
        QStringLiteral("Fill the screen, as maximised (under Xvfb no window manager would)."));
    options.addOption(maximized);
    BenchCommandLine::Parts parts(options, {QStringLiteral("render"), QStringLiteral("panel"),
                                            QStringLiteral("channels-latency"), QStringLiteral("burst")});
    BenchCommandLine::parse(options);
    parts.read(options);

    const ErrorCapture errors;
    PtyPeer pty;
    if (!pty.isValid() || !pty.holdPortSide())
        return failure(QStringLiteral("no pseudo-terminal"));
    TfrmGL window(pty.slavePath());
    // What the window sends, were it to send anything, never fills the line.
    pty.startReading();
    if (!errors.isEmpty() || !window.glView())
        return failure(QStringLiteral("the window did not start: ") + errors.texts().join("; "));
    WindowBench bench(window, pty);
    if (options.isSet(maximized) && window.screen())
        window.setGeometry(window.screen()->availableGeometry());
    window.show();
    // Settle: the first frames, the window manager's placement, caches warm.
    runFor(1500);
    info(QStringLiteral("The window's client area"),
         QStringLiteral("%1 x %2").arg(window.width()).arg(window.height()));

    if (parts.runs(QStringLiteral("render")) && !renderInTurns(window))
        return failure(QStringLiteral("the view or the floor drew no frames"));
    if (parts.runs(QStringLiteral("panel"))) {
        Rate slow{SlowRate, {}, {}, {}, {}};
        Rate fast{LineRate, {}, {}, {}, {}};
        if (!panelInTurns(window, bench, slow) || !panelInTurns(window, bench, fast))
            return 1;
        const QScreen *screen = window.screen();
        panelRows(slow, fast, screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60.0);
    }
    if (parts.runs(QStringLiteral("channels-latency")) && !channelsInTurns(window, bench))
        return 1;
    if (parts.runs(QStringLiteral("burst")))
        burstRows(bench, *window.glView());
    if (!errors.isEmpty())
        return failure(QStringLiteral("the window reported: ") + errors.texts().join("; "));
    return 0;
}
