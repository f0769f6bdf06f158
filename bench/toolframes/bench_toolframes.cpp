// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's frames alone: its own window (TfrmGL), made as the tool makes it,
// on a pseudo-terminal that sends nothing, drawing the aircraft at a given frame
// rate, each frame asked for as a packet asks for it (TfrmGL::RepaintRequest).
// bench_process measures it beside the tool at the tool's own frame rate and
// size, and beside the floor (bench_emptywindow): what the frames cost without
// the data. Every frame swapped prints "frame <ns>" on standard error, ns being
// the monotonic clock, as the tool does with ATTITUDE_FRAME_LOG. Runs until it
// is ended.
//
//   bench_toolframes FRAMES_PER_SECOND WIDTHxHEIGHT

#include "BenchCommandLine.h"
#include "ErrorCapture.h"
#include "GLView.h"
#include "MonotonicClock.h"
#include "PtyPeer.h"
#include "ToolLikeApplication.h"
#include "frmMain.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    // The same choices as the tool makes for itself.
    ToolLikeApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("The tool's window drawing at a given frame rate with no data."));
    options.addPositionalArgument(QStringLiteral("fps"), QStringLiteral("Frames a second."),
                                  QStringLiteral("FRAMES_PER_SECOND"));
    options.addPositionalArgument(QStringLiteral("size"), QStringLiteral("The window's size."),
                                  QStringLiteral("WIDTHxHEIGHT"));
    BenchCommandLine::parse(options, 2);
    const QStringList arguments = options.positionalArguments();
    bool ok = false;
    const double fps = arguments[0].toDouble(&ok);
    const QStringList size = arguments[1].split(QLatin1Char('x'));
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();
    if (!ok || fps <= 0 || size.size() != 2 || width <= 0 || height <= 0)
        BenchCommandLine::misuse(options,
                                 QStringLiteral("no such window: ") + arguments.join(QLatin1Char(' ')));

    // No error box may wait for a click.
    const ErrorCapture errors;
    PtyPeer pty;
    if (!pty.isValid() || !pty.holdPortSide()) {
        std::fputs("bench_toolframes: no pseudo-terminal\n", stderr);
        return 1;
    }
    TfrmGL window(pty.slavePath());
    if (!errors.isEmpty() || !window.glView()) {
        std::fprintf(stderr, "bench_toolframes: the window did not start: %s\n",
                     qPrintable(errors.texts().join(QStringLiteral("; "))));
        return 1;
    }
    window.resize(width, height);
    QObject::connect(window.glView(), &GLView::frameSwapped, [] {
        std::fprintf(stderr, "frame %lld\n", static_cast<long long>(MonotonicClock::now()));
    });
    window.show();

    // Frame k is asked for at k / fps seconds: the pace never drifts.
    const qint64 period = qint64(1e9 / fps);
    qint64 next = MonotonicClock::now();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        window.RepaintRequest();
        next += period;
        timer.start(int(std::max<qint64>(0, next - MonotonicClock::now() + 500000) / 1000000));
    });
    timer.start(0);
    return application.exec();
}
