// SPDX-License-Identifier: GPL-3.0-or-later
// An empty OpenGL window that clears and swaps at a given frame rate and does
// nothing else, for bench_process to measure beside the tool at the tool's own
// frame rate and size:
//   native  the floor: a native window with a context of its own, as the
//           tool's view is, drawing straight into the window;
//   widget  the tool's former design: a QOpenGLWidget in a widget window, which
//           Qt renders into a texture and composes with the window every frame.
// Every frame swapped prints "frame <ns>" on standard error, ns being the
// monotonic clock, as the tool does with ATTITUDE_FRAME_LOG. Runs until it is
// ended.
//
//   bench_emptywindow native|widget FRAMES_PER_SECOND WIDTHxHEIGHT

#include "BenchCommandLine.h"
#include "GLView.h"
#include "LargeBlocks.h"
#include "MonotonicClock.h"
#include "ToolLikeApplication.h"

#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QPalette>
#include <QTimer>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace {

using MonotonicClock::now;

// Every frame is logged; at the first the window makes the tool's memory
// choice, as the tool's window does.
void frameSwapped()
{
    std::fprintf(stderr, "frame %lld\n", static_cast<long long>(now()));
    static bool first = true;
    if (std::exchange(first, false))
        KeepLargeBlocksMapped();
}

class NativeWindow : public QOpenGLWindow
{
public:
    NativeWindow() { setFormat(GLView::requestedFormat()); }

protected:
    void paintGL() override { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
};

class EmptyWidget : public QOpenGLWidget
{
public:
    explicit EmptyWidget(QWidget *parent) : QOpenGLWidget(parent) { setFormat(GLView::requestedFormat()); }

protected:
    void paintGL() override { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
};

} // namespace

int main(int argc, char *argv[])
{
    // The same choices as the tool makes for itself.
    ToolLikeApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("An empty OpenGL window that clears and swaps at a given frame rate."));
    options.addPositionalArgument(
        QStringLiteral("design"),
        QStringLiteral("native: a native window with a context of its own; widget: a "
                       "QOpenGLWidget in a widget window."),
        QStringLiteral("native|widget"));
    options.addPositionalArgument(QStringLiteral("fps"), QStringLiteral("Frames a second."),
                                  QStringLiteral("FRAMES_PER_SECOND"));
    options.addPositionalArgument(QStringLiteral("size"), QStringLiteral("The window's size."),
                                  QStringLiteral("WIDTHxHEIGHT"));
    BenchCommandLine::parse(options, 3);
    const QStringList arguments = options.positionalArguments();
    bool ok = false;
    const double fps = arguments[1].toDouble(&ok);
    const QStringList size = arguments[2].split(QLatin1Char('x'));
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();
    const QString design = arguments[0];
    if (!ok || fps <= 0 || size.size() != 2 || width <= 0 || height <= 0 ||
        (design != QLatin1String("native") && design != QLatin1String("widget")))
        BenchCommandLine::misuse(options,
                                 QStringLiteral("no such window: ") + arguments.join(QLatin1Char(' ')));

    std::function<void()> update;
    std::unique_ptr<NativeWindow> native;
    std::unique_ptr<QWidget> window;
    if (design == QLatin1String("native")) {
        native = std::make_unique<NativeWindow>();
        native->resize(width, height);
        QObject::connect(native.get(), &QOpenGLWindow::frameSwapped, frameSwapped);
        native->show();
        update = [&native] { native->update(); };
    } else {
        window = std::make_unique<QWidget>();
        window->setPalette(QPalette(Qt::black));
        window->setAutoFillBackground(true);
        window->resize(width, height);
        auto *view = new EmptyWidget(window.get());
        view->setGeometry(window->rect());
        QObject::connect(view, &QOpenGLWidget::frameSwapped, frameSwapped);
        window->show();
        update = [view] { view->update(); };
    }

    // Frame k is asked for at k / fps seconds: the pace never drifts.
    const qint64 period = qint64(1e9 / fps);
    qint64 next = now();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        update();
        next += period;
        timer.start(int(std::max<qint64>(0, next - now() + 500000) / 1000000));
    });
    timer.start(0);
    return application.exec();
}
