// SPDX-License-Identifier: GPL-3.0-or-later
// Models of the user's own: load time and peak memory of a 100,000-triangle OBJ
// and a 1,000,000-triangle binary STL that this program writes itself, the time
// a frame takes with each at the window's size (with the level of detail the
// view chooses there: 0 is the full mesh), what the axes add to a frame,
// and how soon "Level here" shows the model level in the tool's window.
//
// Each figure is measured in a process of its own (this program started again
// with --one, --axes or --level), so that one model's memory is not counted against the
// other's and each starts from the same state.

#include "BenchCommandLine.h"
#include "EventLoop.h"
#include "GLView.h"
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

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ms;
using ResultTable::row;

namespace {

// The view's size in the tool's window, which it fills.
constexpr QSize WindowSize(691, 520);
const Goal FrameOf100k = Goal::below(5, " ms");
const Goal AxesAdd = Goal::atMost(0.2, " ms");
const Goal LevelFrames = Goal::exactly(1, " frame");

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

// Update request to swap, as the view handles it: what a frame costs.
class FrameTimer : public QObject
{
public:
    explicit FrameTimer(GLView &view) : m_view(view)
    {
        view.installEventFilter(this);
        connect(&view, &GLView::frameSwapped, this, [this] {
            if (m_started)
                m_times.push_back(MonotonicClock::now() - m_started);
            m_started = 0;
        });
    }

    // Frames drawn one after another, each asked for once the last is swapped; ns.
    std::vector<qint64> frames(int count)
    {
        m_times.clear();
        for (int i = 0; i < count; ++i) {
            const std::size_t before = m_times.size();
            m_view.requestUpdate();
            if (!runUntil([&] { return m_times.size() > before; }, 60000))
                break;
        }
        return m_times;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_view && event->type() == QEvent::UpdateRequest)
            m_started = MonotonicClock::now();
        return false;
    }

private:
    GLView &m_view;
    qint64 m_started = 0;
    std::vector<qint64> m_times;
};

// A view as the window holds it, shown, with its first frames drawn.
struct Shown
{
    ViewState state;
    GLView view{state};
    FrameTimer timer{view};

    bool show()
    {
        view.resize(WindowSize);
        view.show();
        if (!runUntil([this] { return view.isExposed(); }, 10000))
            return false;
        (void)timer.frames(3);
        return true;
    }
};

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
    const std::size_t drawn = (level ? full.coarser[level - 1] : full).triangleCount();
    result.mesh.reset();
    const qint64 kept = residentKiB() - before;

    QTextStream(stdout) << "load " << (loaded - start) << "\ncompile " << (compiled - loaded) << "\nloadPeak "
                        << loadPeak << "\nlistPeak " << listPeak << "\nkept " << kept << "\nframe "
                        << Stats::median(times) << "\nframeP95 " << Stats::percentile(times, 0.95)
                        << "\ntriangles " << full.triangleCount() << "\nlevels " << full.coarser.size()
                        << "\ncoarserTriangles " << coarserTriangles << "\nlevel " << level << "\ndrawn "
                        << drawn << '\n';
    return 0;
}

// --axes: the aircraft with the axes off and on, in turns of ten frames.
int measureAxes()
{
    QFile file(QStringLiteral("fighter.gl"));
    static ModelVertexArray vertices{};
    if (!file.open(QIODevice::ReadOnly) || ModelFile::read(&file, vertices).fault != ModelFile::Fault::None)
        return 1;
    Shown shown;
    shown.view.setModel(&vertices);
    if (!shown.show())
        return 1;
    (void)shown.timer.frames(20);
    std::vector<qint64> off, on;
    for (int turn = 0; turn < 30; ++turn) {
        shown.view.setAxesShown(false);
        for (qint64 t : shown.timer.frames(10))
            off.push_back(t);
        shown.view.setAxesShown(true);
        for (qint64 t : shown.timer.frames(10))
            on.push_back(t);
    }
    QTextStream(stdout) << "off " << Stats::median(off) << "\non " << Stats::median(on) << '\n';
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

QMap<QString, double> inChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QMap<QString, double> figures;
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return figures;
}

QString mib(double kib)
{
    return QString::number(kib / 1024.0, 'f', 0) + QStringLiteral(" MiB");
}

void report(const QString &model, const QMap<QString, double> &f, const Goal *frameGoal)
{
    if (f.isEmpty()) {
        ResultTable::printRow(model, QStringLiteral("failed"), QStringLiteral("-"), "MISSED");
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
    const QString frame = ms(f["frame"]) + QStringLiteral(" (p95 ") + ms(f["frameP95"]) + QLatin1Char(')');
    if (frameGoal)
        row(figure, frame, *frameGoal, f["frame"] / 1e6);
    else
        info(figure, frame);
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
    BenchCommandLine::parse(options);
    if (options.isSet(one))
        return measureOne(options.value(one), options.value(frames).toInt());
    if (options.isSet(axes))
        return measureAxes();
    if (options.isSet(level))
        return measureLevel(options.value(level).toInt());

    QTemporaryDir dir;
    const QString obj = dir.filePath(QStringLiteral("sphere.obj"));
    const QString stl = dir.filePath(QStringLiteral("sphere.stl"));
    if (!dir.isValid() || !ModelFiles::writeSphereObj(obj, 250, 201) ||
        !ModelFiles::writeSphereStl(stl, 1000, 501)) {
        QTextStream(stderr) << "cannot write the models\n";
        return 1;
    }
    report(QStringLiteral("Model, OBJ of 100,000 triangles"),
           inChild({QStringLiteral("--one"), obj, QStringLiteral("--frames"), QStringLiteral("60")}),
           &FrameOf100k);
    report(QStringLiteral("Model, binary STL of 1,000,000 triangles"),
           inChild({QStringLiteral("--one"), stl, QStringLiteral("--frames"), QStringLiteral("10")}),
           nullptr);
    const auto a = inChild({QStringLiteral("--axes")});
    const QString figure = QStringLiteral("Axes shown: frame over the frame without");
    if (a.isEmpty())
        ResultTable::printRow(figure, QStringLiteral("failed"), AxesAdd.text(), "MISSED");
    else
        row(figure,
            ms(a["on"] - a["off"], 3) + QStringLiteral(" (") + ms(a["off"]) + QStringLiteral(" without)"),
            AxesAdd, (a["on"] - a["off"]) / 1e6);
    const auto l = inChild({QStringLiteral("--level"), QStringLiteral("40")});
    const QString levelled = QStringLiteral("\"Level here\": frames until the model shows level, at most");
    if (l.isEmpty()) {
        ResultTable::printRow(levelled, QStringLiteral("failed"), LevelFrames.text(), "MISSED");
    } else {
        row(levelled,
            QString::number(l["framesMax"]) + QStringLiteral(" (1 in ") +
                QString::number(l["inOne"], 'f', 0) + QStringLiteral("% of 40)"),
            LevelFrames, l["framesMax"]);
        info(QStringLiteral("\"Level here\": time to the level frame, sensor at 100 Hz"),
             ms(l["time"]) + QStringLiteral(" (p95 ") + ms(l["timeP95"]) + QLatin1Char(')'));
    }
    return 0;
}
