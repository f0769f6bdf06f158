// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatorProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <vector>

namespace {

constexpr int Timeout = 60000;

// Weston's output, which its X11 back end shows as a window at the X display's
// origin; the display (1280 x 1024 under scripts/test) is larger.
constexpr QSize Output(1024, 768);

// The controls' places in the client area, as the window lays them out.
const QRect Panel(0, 0, 241, 225);
const QPoint PanelToggle(613, 35);     // SpeedButton2, in GroupBox1 at 592, 8
const QPoint ScrollBarXRight(122, 35); // the right arrow of ScrollBarX, channel 1's command
const QPoint ScrollBarAlfaUp(192, 78); // the upper arrow of the transparency slider

// A child that the system ends when the test ends, however it ends: a weston
// left behind without its X display spins for ever.
void endsWithTheTest(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// How the tool finds its way to the compositor.
enum class Route
{
    WaylandAskedFor, // QT_QPA_PLATFORM=wayland
    OnlyWayland,     // no X display named, no platform asked for
    XWayland,        // no platform asked for, XWayland's display named
};

// A weston of the test's own, on a socket in a runtime folder of its own (mode
// 0700, as weston insists even for root), with the pixman renderer so that
// weston-screenshooter (allowed by --debug) has pixels to read. Headless, or
// in a window of the X display the test runs under, which takes xdotool's input.
class Weston
{
public:
    enum class Backend
    {
        Headless,
        X11,
    };

    Weston(Backend backend, bool xwayland) : m_backend(backend), m_xwayland(xwayland) {}
    ~Weston()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }
    Weston(const Weston &) = delete;
    Weston &operator=(const Weston &) = delete;

    enum class Started
    {
        Yes,
        Missing, // a program it needs is not installed, or no X display for its window: a skip
        Failed,  // installed and not working: a failure
    };
    // Starts it; unless it started, why says what is missing or what went wrong.
    Started start(QString &why)
    {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (weston.isEmpty()) {
            why = QStringLiteral("weston is not installed (scripts/deps installs it)");
            return Started::Missing;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter")).isEmpty()) {
            why = QStringLiteral("weston-screenshooter is not installed");
            return Started::Missing;
        }
        if (m_xwayland && QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty()) {
            why = QStringLiteral("Xwayland is not installed (scripts/deps installs it)");
            return Started::Missing;
        }
        if (m_backend == Backend::X11 && qEnvironmentVariableIsEmpty("DISPLAY")) {
            why = QStringLiteral("no X display for weston's X11 back end (run the tests under xvfb-run)");
            return Started::Missing;
        }
        if (!m_runtime.isValid() ||
            !QFile::setPermissions(m_runtime.path(),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            why = QStringLiteral("no runtime folder of mode 0700 for weston");
            return Started::Failed;
        }
        QStringList arguments{QStringLiteral("--backend=%1")
                                  .arg(m_backend == Backend::Headless ? QLatin1String("headless-backend.so")
                                                                      : QLatin1String("x11-backend.so")),
                              QStringLiteral("--socket=%1").arg(Socket),
                              QStringLiteral("--width=%1").arg(Output.width()),
                              QStringLiteral("--height=%1").arg(Output.height()),
                              QStringLiteral("--use-pixman"),
                              QStringLiteral("--debug"),
                              QStringLiteral("--idle-time=0"),
                              QStringLiteral("--no-config"),
                              QStringLiteral("--log=%1").arg(logPath())};
        if (m_xwayland)
            arguments << QStringLiteral("--xwayland");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        endsWithTheTest(m_process);
        m_process.start(weston, arguments);
        const QString socket = m_runtime.filePath(QLatin1String(Socket));
        const bool up = QTest::qWaitFor(
            [&] { return QFileInfo::exists(socket) || m_process.state() == QProcess::NotRunning; }, 20000);
        if (!up || !QFileInfo::exists(socket)) {
            why = QStringLiteral("weston did not start: %1").arg(log().right(600));
            return Started::Failed;
        }
        if (m_xwayland) {
            // Xwayland itself starts when its first client comes.
            const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
            QRegularExpressionMatch match;
            if (!QTest::qWaitFor([&] { return (match = listening.match(log())).hasMatch(); }, 20000)) {
                why = QStringLiteral("weston offers no XWayland: %1").arg(log().right(600));
                return Started::Failed;
            }
            m_xDisplay = match.captured(1);
        }
        return Started::Yes;
    }

    // What a client of this weston is given.
    [[nodiscard]] QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(Socket));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return environment;
    }

    // XWayland's X display, ":n".
    [[nodiscard]] QString xDisplay() const { return m_xDisplay; }

    // The compositor stopped for a while, as a loaded machine may hold it: every
    // frame callback comes late, and Qt takes a window without one in 100 ms for
    // hidden until it comes.
    void stall(int milliseconds)
    {
        ::kill(pid_t(m_process.processId()), SIGSTOP);
        QTest::qWait(milliseconds);
        ::kill(pid_t(m_process.processId()), SIGCONT);
    }

    // The whole output as weston composes it; null on failure.
    [[nodiscard]] QImage screenshot() const
    {
        QTemporaryDir folder;
        QProcess shooter;
        shooter.setProcessEnvironment(clientEnvironment());
        shooter.setWorkingDirectory(folder.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(20000) || shooter.exitCode() != 0)
            return {};
        const QStringList shots = QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
        if (shots.size() != 1)
            return {};
        return QImage(QDir(folder.path()).filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
    }

    // Screenshots until one satisfies wanted, or timeout ms pass: the last one.
    template <typename Wanted> [[nodiscard]] QImage screenshotWhen(Wanted wanted, int timeout = Timeout) const
    {
        QImage shot;
        (void)QTest::qWaitFor([&] { return !(shot = screenshot()).isNull() && wanted(shot); }, timeout);
        return shot;
    }

    // With WESTON_SCREENSHOTS naming a folder, a screenshot is kept there to be
    // looked at, named after the test's row and what it shows.
    static void keep(const QImage &shot, const char *what)
    {
        const QString folder = qEnvironmentVariable("WESTON_SCREENSHOTS");
        if (folder.isEmpty() || shot.isNull())
            return;
        QString name = QStringLiteral("%1 %2 %3.png")
                           .arg(QLatin1String(QTest::currentTestFunction()),
                                QLatin1String(QTest::currentDataTag()), QLatin1String(what));
        shot.save(QDir(folder).filePath(name.replace(QLatin1Char(' '), QLatin1Char('-'))));
    }

private:
    static constexpr const char *Socket = "attitude-test";

    [[nodiscard]] QString logPath() const { return m_runtime.filePath(QStringLiteral("weston.log")); }
    [[nodiscard]] QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    Backend m_backend;
    bool m_xwayland;
    QTemporaryDir m_runtime;
    QProcess m_process;
    QString m_xDisplay;
};

// The tool as a child process on a simulator's port, the simulator playing at
// 50 packets a second; every frame the tool swaps counted from its frame log,
// whatever else it says on standard error kept.
class Tool
{
public:
    ~Tool()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    bool start(QProcessEnvironment environment)
    {
        if (!m_config.isValid() ||
            !m_sim.start(QStringLiteral(SIM_EXECUTABLE), {QStringLiteral("--rate"), QStringLiteral("50")}))
            return false;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        environment.insert(QStringLiteral("ATTITUDE_FRAME_LOG"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        endsWithTheTest(m_process);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { read(); });
        m_process.start(QStringLiteral(ATTITUDE_EXECUTABLE), {QStringLiteral("--port"), m_sim.path()});
        return m_process.waitForStarted(Timeout);
    }

    [[nodiscard]] int frames() const { return m_frames; }
    [[nodiscard]] SimulatorProcess &simulator() { return m_sim; }
    // Every line but the frames'.
    [[nodiscard]] QStringList said() const { return m_said; }

private:
    void read()
    {
        m_pending += m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line.startsWith("frame "))
                ++m_frames;
            else
                m_said << QString::fromLocal8Bit(line);
        }
    }

    SimulatorProcess m_sim;
    QProcess m_process;
    QTemporaryDir m_config;
    QByteArray m_pending;
    int m_frames = 0;
    QStringList m_said;
};

// The tool's client area in a screenshot: from the first to the last row and
// column with much black, since the view clears to black and fills it, and
// nothing else on weston's desktop is black but a title's letters and a
// pointer's outline. Its first and last rows and columns are black but for the
// group boxes, which take at most half of a row and of a column.
QRect clientArea(const QImage &shot)
{
    std::vector<int> rows(shot.height()), columns(shot.width());
    for (int y = 0; y < shot.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            if ((line[x] & 0xffffff) == 0) {
                ++rows[y];
                ++columns[x];
            }
    }
    const auto bounds = [](const std::vector<int> &counts, int much) {
        const auto isMuch = [much](int n) { return n >= much; };
        const auto first = std::find_if(counts.begin(), counts.end(), isMuch);
        const auto last = std::find_if(counts.rbegin(), counts.rend(), isMuch);
        return std::pair<int, int>(int(first - counts.begin()), int(counts.rend() - last) - 1);
    };
    const auto [top, bottom] = bounds(rows, 300);
    const auto [left, right] = bounds(columns, 200);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A plausible client area: the window's, give or take a frame.
bool plausible(const QRect &client)
{
    return client.width() >= 600 && client.width() <= 700 && client.height() >= 450 && client.height() <= 530;
}

// Pixels of the aircraft: whatever is not black in the middle of the client area.
int aircraftPixels(const QImage &shot, const QRect &client)
{
    const QRect middle(client.x() + client.width() / 4, client.y() + client.height() / 4, client.width() / 2,
                       client.height() / 2);
    int n = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            if ((shot.pixel(x, y) & 0xffffff) != 0)
                ++n;
    return n;
}

// Pixels of the panel's grey (128, 128, 128, which the style shades a little)
// where the panel lies.
int panelPixels(const QImage &shot, const QRect &client)
{
    const QRect panel = Panel.translated(client.topLeft()) & shot.rect();
    int n = 0;
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.left(); x <= panel.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) && qAbs(qRed(pixel) - 128) <= 4)
                ++n;
        }
    return n;
}

// The tool's window with the aircraft in it.
bool drawn(const QImage &shot)
{
    const QRect client = clientArea(shot);
    return plausible(client) && aircraftPixels(shot, client) > 1000;
}

bool panelShown(const QImage &shot, const QRect &client)
{
    return panelPixels(shot, client) > Panel.width() * Panel.height() / 2;
}

// What a failure looks at.
QString describe(const QImage &shot, QRect client = {})
{
    if (shot.isNull())
        return QStringLiteral("no screenshot");
    const QRect found = clientArea(shot);
    if (client.isNull())
        client = found;
    QString text = QStringLiteral("client area %1 x %2 at %3, %4; %5 pixels of the aircraft, %6 of the panel")
                       .arg(client.width())
                       .arg(client.height())
                       .arg(client.x())
                       .arg(client.y())
                       .arg(plausible(client) ? aircraftPixels(shot, client) : -1)
                       .arg(panelPixels(shot, client));
    if (found != client)
        text += QStringLiteral("; the window's client area is now %1 x %2 at %3, %4")
                    .arg(found.width())
                    .arg(found.height())
                    .arg(found.x())
                    .arg(found.y());
    return text;
}

QString routeName(Route route)
{
    switch (route) {
    case Route::WaylandAskedFor:
        return QStringLiteral("Wayland asked for");
    case Route::OnlyWayland:
        return QStringLiteral("only Wayland there");
    case Route::XWayland:
        return QStringLiteral("XWayland");
    }
    return {};
}

// Runs a program to its end, with its standard output; false on failure.
bool run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
         QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

Q_DECLARE_METATYPE(Route)

// Starts weston: skips the test where a program it needs is missing, fails it
// where weston is there and does not start.
#define START_WESTON_OR_SKIP(weston)                                                                         \
    do {                                                                                                     \
        QString why;                                                                                         \
        const Weston::Started started = (weston).start(why);                                                 \
        if (started == Weston::Started::Missing)                                                             \
            QSKIP(qPrintable(why));                                                                          \
        QVERIFY2(started == Weston::Started::Yes, qPrintable(why));                                          \
    } while (false)

// The tool on a Wayland desktop (weston 10, the reference compositor): natively,
// asked for or the only way there, and through XWayland, which it takes by itself
// where an X display is named. The view draws and follows the sensor, the panel
// lies above it and takes clicks, and the transparency slider says once what the
// platform cannot do.
class tst_Weston : public QObject
{
    Q_OBJECT

    // The tool started on weston's desktop the route's way: the first screenshot
    // that shows its window with the aircraft where the window stays, the same
    // client area as in the screenshot before (kept to be looked at), or the
    // last one tried, or a null one where the tool did not start or swapped no
    // frame.
    static QImage startTool(const Weston &weston, Route route, Tool &tool)
    {
        QProcessEnvironment environment = weston.clientEnvironment();
        if (route == Route::WaylandAskedFor)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        if (route == Route::XWayland)
            environment.insert(QStringLiteral("DISPLAY"), weston.xDisplay());
        if (!tool.start(environment) || !QTest::qWaitFor([&] { return tool.frames() > 0; }, Timeout))
            return {};
        QRect previous;
        const QImage shot = weston.screenshotWhen([&previous](const QImage &shot) {
            const QRect client = drawn(shot) ? clientArea(shot) : QRect();
            const bool settled = !client.isNull() && client == previous;
            previous = client;
            return settled;
        });
        Weston::keep(shot, "aircraft");
        return shot;
    }

    // Whether the tool swaps many frames more, as the simulator's packets come.
    static bool drawsOn(const Tool &tool)
    {
        const int frames = tool.frames();
        return QTest::qWaitFor([&] { return tool.frames() >= frames + 25; }, Timeout);
    }

    // Under XWayland the tool is an X client: its window is on XWayland's display.
    static bool onXWayland(const Weston &weston)
    {
        QProcessEnvironment environment = weston.clientEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), weston.xDisplay());
        QByteArray windows;
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Позиционирование")},
                   environment, &windows) &&
               !windows.trimmed().isEmpty();
    }

    static void routes()
    {
        QTest::addColumn<Route>("route");
        for (Route route : {Route::WaylandAskedFor, Route::OnlyWayland, Route::XWayland})
            QTest::newRow(qPrintable(routeName(route))) << route;
    }

    // A click of the X display's pointer at a point of weston's output (its
    // window lies at the display's origin, no window manager moving it).
    // Weston's X11 back end moves its own pointer by the X pointer's relative
    // motion, and puts it where the X pointer is only when it enters weston's
    // window: a pointer that has not entered since weston started may be
    // anywhere on its desktop (at its top left corner, now and then, where a
    // click opens weston's terminal over the tool). So the pointer comes in
    // from outside weston's window first, and then moves once more, since a
    // pointer already at its point gives weston no motion to follow.
    static bool click(const QPoint &at, int times = 1)
    {
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"),
                    QString::number(Output.width() + 40),
                    QString::number(Output.height() + 40),
                    QStringLiteral("sleep"),
                    QStringLiteral("0.2"),
                    QStringLiteral("mousemove"),
                    QString::number(at.x() + 40),
                    QString::number(at.y() + 40),
                    QStringLiteral("sleep"),
                    QStringLiteral("0.2"),
                    QStringLiteral("mousemove"),
                    QString::number(at.x()),
                    QString::number(at.y()),
                    QStringLiteral("sleep"),
                    QStringLiteral("0.2"),
                    QStringLiteral("click"),
                    QStringLiteral("--repeat"),
                    QString::number(times),
                    QStringLiteral("--delay"),
                    QStringLiteral("150"),
                    QStringLiteral("1")},
                   environment);
    }

private slots:
    void drawsAndFollowsTheSensor_data() { routes(); }
    void drawsAndFollowsTheSensor()
    {
        QFETCH(Route, route);
        Weston weston(Weston::Backend::Headless, route == Route::XWayland);
        START_WESTON_OR_SKIP(weston);
        Tool tool;
        const QImage before = startTool(weston, route, tool);
        QVERIFY2(drawn(before), qPrintable(describe(before)));
        const QRect client = clientArea(before);
        // Frames go on coming as the packets do, and the picture moves with them.
        QVERIFY2(drawsOn(tool), qPrintable(tool.said().join(QLatin1Char('\n'))));
        const QImage after = weston.screenshotWhen(
            [&](const QImage &shot) { return drawn(shot) && shot.copy(client) != before.copy(client); });
        QVERIFY2(drawn(after) && clientArea(after) == client, qPrintable(describe(after)));
        QVERIFY(after.copy(client) != before.copy(client));
        QCOMPARE(onXWayland(weston), route == Route::XWayland);

        // After a stalled compositor the frames go on.
        weston.stall(500);
        QVERIFY2(drawsOn(tool), qPrintable(tool.said().join(QLatin1Char('\n'))));
        QVERIFY2(tool.said().isEmpty(), qPrintable(tool.said().join(QLatin1Char('\n'))));
    }

    void panelAboveTheViewTakesClicks_data() { routes(); }
    void panelAboveTheViewTakesClicks()
    {
        QFETCH(Route, route);
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed (scripts/deps installs it)");
        Weston weston(Weston::Backend::X11, route == Route::XWayland);
        START_WESTON_OR_SKIP(weston);
        Tool tool;
        const QImage before = startTool(weston, route, tool);
        QVERIFY2(drawn(before), qPrintable(describe(before)));
        const QRect client = clientArea(before);
        QCOMPARE(panelPixels(before, client), 0);

        // The panel shows above the view, which goes on drawing around it.
        QVERIFY(click(client.topLeft() + PanelToggle));
        const QImage shot = weston.screenshotWhen(
            [&client](const QImage &shot) { return panelShown(shot, client) && drawn(shot); });
        Weston::keep(shot, "panel");
        QVERIFY2(panelShown(shot, client) && drawn(shot), qPrintable(describe(shot, client)));
        QVERIFY2(drawsOn(tool), qPrintable(tool.said().join(QLatin1Char('\n'))));

        // Its controls take the clicks: a command slider sends its packets.
        QVERIFY(click(client.topLeft() + ScrollBarXRight, 3));
        QTRY_COMPARE_WITH_TIMEOUT(
            tool.simulator().commands(),
            (QStringList{"channel 1 value 128", "channel 1 value 129", "channel 1 value 130"}), Timeout);

        // The transparency slider: where the platform has no window opacity, one line the first time.
        QVERIFY(click(client.topLeft() + ScrollBarAlfaUp, 5));
        const QStringList expected =
            route == Route::XWayland
                ? QStringList()
                : QStringList{"attitude: the wayland platform has no window opacity: the transparency slider "
                              "leaves the window opaque"};
        if (!expected.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(tool.said(), expected, Timeout);
        // After the clicks, nothing more comes of them.
        QTest::qWait(1000);
        QCOMPARE(tool.said(), expected);
    }
};

QTEST_GUILESS_MAIN(tst_Weston)
#include "tst_weston.moc"
