// SPDX-License-Identifier: GPL-3.0-or-later
// Models of the user's own: load time and peak memory of a 100,000-triangle OBJ
// and a 1,000,000-triangle binary STL that this program writes itself, the time
// a frame takes with each at the window's size (with the level of detail the
// view chooses there: 0 is the full mesh) against the aircraft's frame in a
// view beside it, in turns; what the axes add to the aircraft's frame, in turns
// with the frame without them; and how soon "Level here" shows the model level
// in the tool's window.
//
// Each figure is measured in a process of its own (this program started again
// with --one, --axes or --level), so that one model's memory is not counted against the
// other's and each starts from the same state.

#include "BenchCommandLine.h"
#include "EventLoop.h"
#include "FrameTimer.h"
#include "GLView.h"
#include "InTurns.h"
#include "LargeBlocks.h"
#include "LevelHere.h"
#include "ModelFiles.h"
#include "ModelImport.h"
#include "MonotonicClock.h"
#include "PacedWriter.h"
#include "ProcessCost.h"
#include "PtyPeer.h"
#include "ResultTable.h"
#include "Stats.h"
#include "ToolLikeApplication.h"
#include "frmMain.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <optional>

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ms;
using ResultTable::row;

namespace {

// The view's size in the tool's window, which it fills.
constexpr QSize WindowSize(691, 520);
// The goals, each written once; doc/benchmarks.md gives where each comes from.
const Goal FrameOf100kOverAircraft = Goal::atMost(2.75, "x");
const Goal AxesOverWithout = Goal::atMost(1.05, "x");
const Goal LevelFrames = Goal::exactly(1, " frame");
// The frames of each run in turns.
constexpr int FramesInTurns = 20;

// Starts the peak (VmHWM) over again from what is resident now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 residentKiB()
{
    return ProcessCost::memoryKiB(ProcessCost::ownProcess(), "VmRSS");
}

// A view as the window holds it, shown, with its first frames drawn.
struct Shown
{
    ViewState state;
    GLView view{state};
    FrameTimer timer{view};

    bool show(QPoint at = {})
    {
        view.resize(WindowSize);
        view.setPosition(at);
        view.show();
        if (!runUntil([this] { return view.isExposed(); }, 10000))
            return false;
        (void)timer.frames(3);
        return true;
    }
};

bool readAircraft(ModelVertexArray &vertices)
{
    QFile file(QStringLiteral("fighter.gl"));
    return file.open(QIODevice::ReadOnly) && ModelFile::read(&file, vertices).fault == ModelFile::Fault::None;
}

// A view's frames (side 0) against a reference's (side 1), back to back,
// FramesInTurns a run, in turns; before each run, prepare(side).
std::optional<InTurns> framesInTurns(FrameTimer &subject, FrameTimer &reference, const char *referenceName,
                                     const std::function<void(int)> &prepare = {})
{
    InTurns turns({QStringLiteral("the frame"), QLatin1String(referenceName)}, {1});
    const bool ran = turns.run([&](int side, int) -> std::optional<double> {
        if (prepare)
            prepare(side);
        const std::vector<qint64> times = (side == 0 ? subject : reference).frames(FramesInTurns);
        if (int(times.size()) != FramesInTurns)
            return std::nullopt;
        return double(Stats::median(times));
    });
    return ran ? std::optional<InTurns>(std::move(turns)) : std::nullopt;
}

// --one: one model file; its figures on standard output as "key value" lines.
int measureOne(const QString &path, int frames)
{
    Shown shown;
    if (!shown.show())
        return 1;
    resetPeak();
    const qint64 before = residentKiB();
    const qint64 start = MonotonicClock::now();
    ModelImport::Result result = ModelImport::load(path);
    const qint64 loaded = MonotonicClock::now();
    if (!result.mesh) {
        QTextStream(stderr) << result.message << '\n';
        return 1;
    }
    const qint64 loadPeak = ProcessCost::peakResidentKiB(ProcessCost::ownProcess()) - before;
    shown.view.setModel(result.mesh);
    const qint64 compiled = MonotonicClock::now();
    const qint64 listPeak = ProcessCost::peakResidentKiB(ProcessCost::ownProcess()) - before;
    const ModelMesh &full = *result.mesh;
    std::size_t coarserTriangles = 0;
    for (const ModelMesh &level : full.coarser)
        coarserTriangles += level.triangleCount();
    const std::vector<qint64> times = shown.timer.frames(frames);
    const std::size_t level = shown.view.drawnLevel();
    // The aircraft's frame beside it, in a view of the same size, in turns.
    static ModelVertexArray vertices{};
    Shown aircraft;
    if (!readAircraft(vertices))
        return 1;
    aircraft.view.setModel(&vertices);
    if (!aircraft.show(QPoint(WindowSize.width() / 2, WindowSize.height() / 2)))
        return 1;
    (void)aircraft.timer.frames(5);
    const std::optional<InTurns> turns = framesInTurns(shown.timer, aircraft.timer, "the aircraft");
    const std::size_t drawn = (level ? full.coarser[level - 1] : full).triangleCount();
    result.mesh.reset();
    const qint64 kept = residentKiB() - before;

    QTextStream out(stdout);
    if (turns)
        out << "versusAircraft " << turns->pairs(0, 1).said() << "\nratio " << turns->pairs(0, 1).median()
            << "\naircraft " << Stats::median(turns->values(1)) << '\n';
    out << "load " << (loaded - start) << "\ncompile " << (compiled - loaded) << "\nloadPeak " << loadPeak
        << "\nlistPeak " << listPeak << "\nkept " << kept << "\nframe " << Stats::median(times)
        << "\nframeP95 " << Stats::percentile(times, 0.95) << "\ntriangles " << full.triangleCount()
        << "\nlevels " << full.coarser.size() << "\ncoarserTriangles " << coarserTriangles << "\nlevel "
        << level << "\ndrawn " << drawn << '\n';
    return 0;
}

// --axes: the aircraft with the axes on and off, in turns.
int measureAxes()
{
    static ModelVertexArray vertices{};
    if (!readAircraft(vertices))
        return 1;
    Shown shown;
    shown.view.setModel(&vertices);
    if (!shown.show())
        return 1;
    (void)shown.timer.frames(20);
    const std::optional<InTurns> turns =
        framesInTurns(shown.timer, shown.timer, "the frame without the axes",
                      [&shown](int side) { shown.view.setAxesShown(side == 0); });
    if (!turns)
        return 1;
    const Pairs pairs = turns->pairs(0, 1);
    QTextStream(stdout) << "on " << Stats::median(turns->values(0)) << "\noff "
                        << Stats::median(turns->values(1)) << "\nratio " << pairs.median()
                        << "\nversusWithout " << pairs.said() << '\n';
    return 0;
}

// --level: the tool's window on a sensor that holds one tilted attitude, its
// three channels written together 100 times a second (the line's pace); "Level
// here" on the trims as they start, again and again. For each, the frames the
// view swaps from "Level here" to the first that shows the model level, and the
// time to that frame. The trims count from each channel's next packet, as a
// moved slider's do: a frame asked for by the packets before "Level here" may
// still come first.
int measureLevel(int times)
{
    PtyPeer device;
    if (!device.isValid())
        return 1;
    TfrmGL window(device.slavePath());
    auto *level = new LevelHere(&window);
    window.show();
    if (!runUntil([&] { return window.glView() && window.glView()->isExposed(); }, 10000))
        return 1;
    const QByteArray tilted("\xff\x01\x96\xff\x02\xaa\xff\x03\x8c", 9); // 150, 170, 140
    constexpr int Rate = 100;
    PacedWriter writer(device.master(), Rate, Rate * (times / 4 + 2), [&](int) { return tilted; });
    writer.start(MonotonicClock::now());

    const ViewState &state = window.viewState();
    const auto levelShown = [&] { return state.AngleX == 0 && state.AngleZ == 0 && state.AngleY == 0; };
    int frames = 0;
    qint64 asked = 0;
    qint64 shown = 0;
    QObject::connect(window.glView(), &GLView::frameSwapped, [&] {
        if (!asked || shown)
            return;
        ++frames;
        if (levelShown())
            shown = MonotonicClock::now();
    });
    std::vector<qint64> framesTaken;
    std::vector<qint64> timeTaken;
    for (int i = 0; i < times; ++i) {
        asked = 0;
        // The trims as the window starts, then a few packets that show them.
        window.control<QScrollBar>("ScrollBarCentrX")->setValue(60);
        window.control<QScrollBar>("ScrollBarCentrY")->setValue(0);
        window.control<QScrollBar>("ScrollBarCentrZ")->setValue(-28);
        runFor(150 + i % 7 * 3); // "Level here" at different points of the line's pace
        if (levelShown())
            return 1;
        frames = 0;
        shown = 0;
        asked = MonotonicClock::now();
        level->level();
        if (!runUntil([&] { return shown != 0; }, 5000))
            return 1;
        framesTaken.push_back(frames);
        timeTaken.push_back(shown - asked);
    }
    writer.join();
    const auto inOne = std::count(framesTaken.begin(), framesTaken.end(), 1);
    QTextStream(stdout) << "framesMax " << *std::max_element(framesTaken.begin(), framesTaken.end())
                        << "\ninOne " << 100.0 * double(inOne) / double(times) << "\ntime "
                        << Stats::median(timeTaken) << "\ntimeP95 " << Stats::percentile(timeTaken, 0.95)
                        << '\n';
    return 0;
}

// What a child reported: "key value" lines, the value the rest of the line.
struct Figures
{
    QMap<QString, QString> lines;

    [[nodiscard]] bool isEmpty() const { return lines.isEmpty(); }
    [[nodiscard]] double operator[](const QString &key) const { return lines.value(key).toDouble(); }
    [[nodiscard]] QString text(const QString &key) const { return lines.value(key); }
};

Figures inChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    Figures figures;
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            figures.lines.insert(QString::fromLatin1(line.left(space)),
                                 QString::fromUtf8(line.mid(space + 1)));
    }
    return figures;
}

QString mib(double kib)
{
    return QString::number(kib / 1024.0, 'f', 0) + QStringLiteral(" MiB");
}

void failed(const QString &figure, const Goal *goal)
{
    ResultTable::printRow(figure, QStringLiteral("failed"), goal ? goal->text() : QStringLiteral("-"),
                          "MISSED");
}

void report(const QString &model, const Figures &f, const Goal *frameGoal)
{
    if (f.isEmpty()) {
        failed(model, frameGoal);
        return;
    }
    info(model + QStringLiteral(": load (read, checked, centred, scaled, coarser levels made)"),
         ms(f["load"], 0));
    info(model + QStringLiteral(": coarser levels made, their triangles in all"),
         QString::number(f["levels"]) + QStringLiteral(", ") +
             QString::number(f["coarserTriangles"], 'f', 0));
    info(model + QStringLiteral(": display list compiled"), ms(f["compile"], 0));
    info(model + QStringLiteral(": peak memory while loading, over the view's"), mib(f["loadPeak"]));
    info(model + QStringLiteral(": peak memory to the list compiled"), mib(f["listPeak"]));
    info(model + QStringLiteral(": memory kept while shown"), mib(f["kept"]));
    const QString figure = model + QStringLiteral(": frame at 691 x 520, level ") +
                           QString::number(f["level"]) + QStringLiteral(" of ") +
                           QString::number(f["drawn"], 'f', 0) + QStringLiteral(" triangles drawn");
    info(figure, ms(f["frame"]) + QStringLiteral(" (p95 ") + ms(f["frameP95"]) +
                     QStringLiteral("); the aircraft's ") + ms(f["aircraft"]));
    const QString against =
        model + QStringLiteral(": its frame against the aircraft's, in turns, median of %1 pairs")
                    .arg(InTurns::Rounds);
    if (f.text(QStringLiteral("versusAircraft")).isEmpty())
        failed(against, frameGoal);
    else if (frameGoal)
        row(against, f.text(QStringLiteral("versusAircraft")), *frameGoal, f["ratio"]);
    else
        info(against, f.text(QStringLiteral("versusAircraft")));
}

} // namespace

int main(int argc, char *argv[])
{
    ToolLikeApplication application(argc, argv);
    // As the tool's window has made it by the time a model is opened.
    KeepLargeBlocksMapped();
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Loading and drawing models of the user's own."));
    const QCommandLineOption one(QStringLiteral("one"), QStringLiteral("Measure one model file only."),
                                 QStringLiteral("file"));
    const QCommandLineOption frames(QStringLiteral("frames"), QStringLiteral("Frames to time with --one."),
                                    QStringLiteral("count"), QStringLiteral("30"));
    const QCommandLineOption axes(QStringLiteral("axes"), QStringLiteral("Measure the axes' cost only."));
    const QCommandLineOption level(QStringLiteral("level"),
                                   QStringLiteral("Measure \"Level here\" only, so many times."),
                                   QStringLiteral("count"));
    options.addOptions({one, frames, axes, level});
    BenchCommandLine::Parts parts(options, {QStringLiteral("obj"), QStringLiteral("stl"),
                                            QStringLiteral("axes"), QStringLiteral("level")});
    BenchCommandLine::parse(options);
    parts.read(options);
    if (options.isSet(one))
        return measureOne(options.value(one), options.value(frames).toInt());
    if (options.isSet(axes))
        return measureAxes();
    if (options.isSet(level))
        return measureLevel(options.value(level).toInt());

    QTemporaryDir dir;
    const QString obj = dir.filePath(QStringLiteral("sphere.obj"));
    const QString stl = dir.filePath(QStringLiteral("sphere.stl"));
    if (!dir.isValid() || (parts.runs(QStringLiteral("obj")) && !ModelFiles::writeSphereObj(obj, 250, 201)) ||
        (parts.runs(QStringLiteral("stl")) && !ModelFiles::writeSphereStl(stl, 1000, 501))) {
        QTextStream(stderr) << "cannot write the models\n";
        return 1;
    }
    if (parts.runs(QStringLiteral("obj"))) {
        ResultTable::part("obj");
        report(QStringLiteral("Model, OBJ of 100,000 triangles"),
               inChild({QStringLiteral("--one"), obj, QStringLiteral("--frames"), QStringLiteral("60")}),
               &FrameOf100kOverAircraft);
    }
    if (parts.runs(QStringLiteral("stl"))) {
        ResultTable::part("stl");
        report(QStringLiteral("Model, binary STL of 1,000,000 triangles"),
               inChild({QStringLiteral("--one"), stl, QStringLiteral("--frames"), QStringLiteral("10")}),
               nullptr);
    }
    if (parts.runs(QStringLiteral("axes"))) {
        ResultTable::part("axes");
        const Figures a = inChild({QStringLiteral("--axes")});
        const QString figure =
            QStringLiteral(
                "Axes shown: the aircraft's frame against the frame without, in turns, median of %1 pairs")
                .arg(InTurns::Rounds);
        if (a.isEmpty()) {
            failed(figure, &AxesOverWithout);
        } else {
            info(QStringLiteral("Axes shown: the aircraft's frame with / without them"),
                 ms(a["on"], 3) + QStringLiteral(" / ") + ms(a["off"], 3));
            row(figure, a.text(QStringLiteral("versusWithout")), AxesOverWithout, a["ratio"]);
        }
    }
    if (parts.runs(QStringLiteral("level"))) {
        ResultTable::part("level");
        const Figures l = inChild({QStringLiteral("--level"), QStringLiteral("40")});
        const QString levelled =
            QStringLiteral("\"Level here\": frames until the model shows level, at most");
        if (l.isEmpty()) {
            failed(levelled, &LevelFrames);
        } else {
            row(levelled,
                QString::number(l["framesMax"]) + QStringLiteral(" (1 in ") +
                    QString::number(l["inOne"], 'f', 0) + QStringLiteral("% of 40)"),
                LevelFrames, l["framesMax"]);
            info(QStringLiteral("\"Level here\": time to the level frame, sensor at 100 Hz"),
                 ms(l["time"]) + QStringLiteral(" (p95 ") + ms(l["timeP95"]) + QLatin1Char(')'));
        }
    }
    return 0;
}
