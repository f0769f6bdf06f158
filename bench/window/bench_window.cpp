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
//   bench_window [--maximized] [--only panel|channels]

#include "BenchCommandLine.h"
#include "ErrorCapture.h"
#include "EventLoop.h"
#include "FrameRecorder.h"
#include "GLView.h"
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

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ms;
using ResultTable::percentOfACore;
using ResultTable::row;

namespace {

constexpr int LineRate = SensorLine::PacketsPerSecond;
constexpr int SlowRate = 50;      // a slow sensor's, where every packet gets a frame of its own
constexpr int StreamSeconds = 10; // measured, after a first second not counted
// The panel hidden and shown in pairs whose order turns, each run this long: a
// single pair's ratio moved by a third between runs of one build, and the
// median of three pairs still crossed the goal from one run to the next.
constexpr int PanelPairs = 5;
constexpr int PanelSeconds = 5;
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
    Run stream(int rate, int seconds = StreamSeconds)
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

// The runs of one pair's CPU, panel hidden and shown.
struct Pair
{
    double hidden = 0;
    double shown = 0;
    [[nodiscard]] double ratio() const { return hidden > 0 ? shown / hidden : 0; }
};

// What the runs at one rate gave, with the panel hidden and shown: every run's
// packets and frames together, and each pair's CPU.
struct Rate
{
    int rate = 0;
    Run hidden;
    Run shown;
    std::vector<Pair> pairs;

    // The pair whose ratio is the median.
    [[nodiscard]] Pair medianPair() const
    {
        std::vector<Pair> sorted = pairs;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Pair &a, const Pair &b) { return a.ratio() < b.ratio(); });
        return sorted.empty() ? Pair{} : sorted[sorted.size() / 2];
    }
};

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
    const QCommandLineOption only(
        QStringLiteral("only"),
        QStringLiteral("Runs the rows of one part only: panel (the control panel hidden and shown) or "
                       "channels (the channels window closed and open)."),
        QStringLiteral("part"));
    options.addOption(only);
    BenchCommandLine::parse(options);
    const QString part = options.value(only);
    if (!part.isEmpty() && part != QLatin1String("panel") && part != QLatin1String("channels"))
        BenchCommandLine::misuse(options, QStringLiteral("--only takes panel or channels, not %1").arg(part));
    const bool panelRows = part.isEmpty() || part == QLatin1String("panel");
    const bool channelsRows = part.isEmpty() || part == QLatin1String("channels");
    const bool otherRows = part.isEmpty();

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

    // Hidden and shown in pairs, the order turned at every pair, so that a drift
    // of the machine's speed does not fall on one side.
    Rate slow{SlowRate, {}, {}, {}};
    Rate fast{LineRate, {}, {}, {}};
    bool shownFirst = false;
    for (Rate *rate : {&slow, &fast}) {
        for (int pair = 0; panelRows && pair < PanelPairs; ++pair, shownFirst = !shownFirst) {
            Pair cpu;
            for (const bool shown : {shownFirst, !shownFirst}) {
                if (!showPanel(window, shown))
                    return failure(QStringLiteral("the control panel did not show or hide"));
                const Run run = bench.stream(rate->rate, PanelSeconds);
                addRun(shown ? rate->shown : rate->hidden, run);
                (shown ? cpu.shown : cpu.hidden) = run.cores;
            }
            rate->pairs.push_back(cpu);
        }
    }
    // The channels window open beside the view, fed as the tool feeds it, at
    // the slow rate; beside a run with it closed just before, the panel hidden.
    Run channelsClosed;
    Run channelsOpen;
    if (channelsRows) {
        if (!showPanel(window, false))
            return failure(QStringLiteral("the control panel did not hide"));
        channelsClosed = bench.stream(SlowRate);
        Instrument instrument(&window);
        QObject::connect(&window.link(), &SensorLink::readingsApplied, &instrument, &Instrument::take);
        instrument.followView(&window);
        instrument.showChannels();
        runFor(500);
        channelsOpen = bench.stream(SlowRate);
        instrument.hideChannels();
        runFor(300);
    }
    int burstEvents = 0;
    bool burstShown = false;
    const int burstFrames = otherRows ? bench.burst(BurstPackets, burstEvents, burstShown) : 0;
    int idleFrames = 0;
    const SteadyState::Stretch idle =
        otherRows ? atRefreshRate(*window.glView(), idleFrames) : SteadyState::Stretch{};

    if (!errors.isEmpty())
        return failure(QStringLiteral("the window reported: ") + errors.texts().join("; "));

    // The goals, each written once.
    constexpr qint64 RenderGoalNs = 2500000;
    constexpr qint64 LatencyOverRenderNs = 1000000;
    constexpr qint64 PanelLatencyOverHiddenNs = 500000;
    constexpr qint64 PanelLatency99thNs = 6000000;
    constexpr qint64 LineLatency99thNs = 10000000;
    constexpr double PanelCpuFactor = 1.25;
    constexpr double MaxFramesPerSecond = 60;

    const auto inMs = [](qint64 ns) { return double(ns) / 1e6; };
    const auto said = [&inMs](qint64 ns) { return QString::number(inMs(ns)) + QStringLiteral(" ms"); };
    const qint64 render = Stats::median(slow.hidden.renders);
    info(QStringLiteral("The window's client area"),
         QStringLiteral("%1 x %2").arg(window.width()).arg(window.height()));
    if (panelRows) {
        row(QStringLiteral("Frame render time (update request to swap), median"), ms(double(render)),
            Goal::below(inMs(RenderGoalNs), " ms"), inMs(render));
        for (const Rate *r : {&slow, &fast}) {
            const QString at = QStringLiteral(" at %1 packets/s").arg(r->rate);
            const QString shownAt = at + QStringLiteral(" with the panel shown");
            const qint64 median = Stats::median(r->hidden.shownLatencies);
            const qint64 p99 = Stats::percentile(r->hidden.shownLatencies, 0.99);
            const qint64 panelMedian = Stats::median(r->shown.shownLatencies);
            const qint64 panelP99 = Stats::percentile(r->shown.shownLatencies, 0.99);
            if (r == &slow) {
                row(QStringLiteral("Latency") + at + QStringLiteral(", median"), ms(double(median)),
                    Goal::atMost(inMs(render + LatencyOverRenderNs), " ms", 2)
                        .from(QStringLiteral("render + ") + said(LatencyOverRenderNs)),
                    inMs(median));
                info(QStringLiteral("Latency") + at + QStringLiteral(", 99th percentile"), ms(double(p99)));
                row(QStringLiteral("Latency") + shownAt + QStringLiteral(", median"), ms(double(panelMedian)),
                    Goal::atMost(inMs(median + PanelLatencyOverHiddenNs), " ms", 2)
                        .from(QStringLiteral("hidden + ") + said(PanelLatencyOverHiddenNs)),
                    inMs(panelMedian));
                row(QStringLiteral("Latency") + shownAt + QStringLiteral(", 99th percentile"),
                    ms(double(panelP99)), Goal::below(inMs(PanelLatency99thNs), " ms"), inMs(panelP99));
            } else {
                info(QStringLiteral("Latency") + at + QStringLiteral(", median"), ms(double(median)));
                row(QStringLiteral("Latency") + at + QStringLiteral(", 99th percentile"), ms(double(p99)),
                    Goal::below(inMs(LineLatency99thNs), " ms"), inMs(p99));
                info(QStringLiteral("Latency") + shownAt + QStringLiteral(", median / 99th percentile"),
                     ms(double(panelMedian)) + QStringLiteral(" / ") + ms(double(panelP99)));
            }
            info(QStringLiteral("Packets a frame showed") + at + QStringLiteral(", panel hidden / shown"),
                 QStringLiteral("%1 / %2 of %3")
                     .arg(r->hidden.shownLatencies.size())
                     .arg(r->shown.shownLatencies.size())
                     .arg(r->hidden.packets));
            info(QStringLiteral("Until every packet is on screen") + at + QStringLiteral(", median / 99th"),
                 ms(double(Stats::median(r->hidden.latencies))) + QStringLiteral(" / ") +
                     ms(double(Stats::percentile(r->hidden.latencies, 0.99))));
            row(QStringLiteral("Packets never on screen") + at + QStringLiteral(", panel hidden / shown"),
                QStringLiteral("%1 / %2").arg(r->hidden.unseen).arg(r->shown.unseen), Goal::exactly(0),
                r->hidden.unseen + r->shown.unseen);
            QStringList ratios;
            for (const Pair &pair : r->pairs)
                ratios << QStringLiteral("%1x").arg(pair.ratio(), 0, 'f', 2);
            info(QStringLiteral("CPU of the window's threads") + at +
                     QStringLiteral(", panel shown over hidden, pair by pair"),
                 ratios.join(QStringLiteral(", ")));
            const Pair cpu = r->medianPair();
            info(QStringLiteral("CPU of the window's threads") + at + QStringLiteral(", panel hidden"),
                 percentOfACore(cpu.hidden));
            row(QStringLiteral("CPU of the window's threads") + shownAt, percentOfACore(cpu.shown),
                Goal::atMost(PanelCpuFactor * cpu.hidden * 100.0, "%", 1)
                    .from(QStringLiteral("%1x hidden").arg(PanelCpuFactor)),
                cpu.shown * 100.0);
            if (const int late = r->hidden.lateWrites + r->shown.lateWrites)
                info(QStringLiteral("Writes more than 1 ms late") + at, QString::number(late));
            info(QStringLiteral("Writes that took more than 1 ms themselves") + at +
                     QStringLiteral(", panel hidden / shown"),
                 QStringLiteral("%1 / %2 of %3")
                     .arg(r->hidden.slowWrites)
                     .arg(r->shown.slowWrites)
                     .arg(r->hidden.packets));
        }
    }
    if (channelsRows) {
        constexpr qint64 ChannelsLatencyOverClosedNs = 500000;
        const qint64 closedMedian = Stats::median(channelsClosed.shownLatencies);
        const qint64 openMedian = Stats::median(channelsOpen.shownLatencies);
        info(QStringLiteral("Latency at %1 packets/s, channels window closed, median").arg(SlowRate),
             ms(double(closedMedian)));
        row(QStringLiteral("Latency at %1 packets/s, channels window open, median").arg(SlowRate),
            ms(double(openMedian)),
            Goal::atMost(inMs(closedMedian + ChannelsLatencyOverClosedNs), " ms", 2)
                .from(QStringLiteral("closed + ") + said(ChannelsLatencyOverClosedNs)),
            inMs(openMedian));
        info(QStringLiteral("CPU of the window's threads at %1 packets/s, channels window closed / open")
                 .arg(SlowRate),
             percentOfACore(channelsClosed.cores) + QStringLiteral(" / ") +
                 percentOfACore(channelsOpen.cores));
    }
    if (panelRows) {
        info(QStringLiteral("Received-data events at %1 packets/s").arg(LineRate),
             QStringLiteral("%1 /s").arg(double(fast.hidden.events) / fast.hidden.seconds, 0, 'f', 1));
        const double fps = double(fast.hidden.frames) / fast.hidden.seconds;
        row(QStringLiteral("Frames at %1 packets/s").arg(LineRate),
            QStringLiteral("%1 /s").arg(fps, 0, 'f', 1), Goal::atMost(MaxFramesPerSecond, " /s"), fps);
        row(QStringLiteral("Frames per received-data event at %1 packets/s").arg(LineRate),
            QStringLiteral("%1 (most between two events: %2)")
                .arg(fast.hidden.events ? double(fast.hidden.frames) / fast.hidden.events : 0.0, 0, 'f', 3)
                .arg(fast.hidden.maxFramesPerEvent),
            Goal::atMost(1), fast.hidden.maxFramesPerEvent);
    }
    if (otherRows) {
        info(QStringLiteral("CPU at %1 frames/s and no data: the window")
                 .arg(double(idleFrames) / idle.seconds(), 0, 'f', 0),
             percentOfACore(idle.cores()));
        row(QStringLiteral("Frames for a burst of %1 packets before one paint").arg(BurstPackets),
            QStringLiteral("%1 (%2 events%3)")
                .arg(burstFrames)
                .arg(burstEvents)
                .arg(burstShown ? "" : ", last packet NOT shown"),
            Goal::exactly(1), burstShown ? burstFrames : -1);
    }
    return 0;
}
