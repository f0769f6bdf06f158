#include "CommandLine.h"
#include "GLView.h"
#include "LargeBlocks.h"
#include "PortListing.h"
#include "TBComPort.h"
#include "frmMain.h"

#include <QApplication>
#include <QFileInfo>

#include <chrono>
#include <cstdio>

namespace {

// With ATTITUDE_FRAME_LOG set, every frame swapped prints "frame <ns>" on
// standard error, ns being the steady clock (CLOCK_MONOTONIC on Linux): the
// benchmarks time start-up and count frames with it. Off unless set.
void logFrames(const TfrmGL &window)
{
    if (!qEnvironmentVariableIsSet("ATTITUDE_FRAME_LOG") || !window.glView())
        return;
    QObject::connect(window.glView(), &QOpenGLWidget::frameSwapped, [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(
            stderr, "frame %lld\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before QApplication, so that --help and --list-ports work without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    const CommandLine line = CommandLine::parse(arguments);
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(CommandLine::help(program).toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("%s %s\n", qPrintable(program), ATTITUDE_VERSION);
        return 0;
    case CommandLine::Action::ListPorts:
        std::fputs(PortListing::text(PortListing::available()).toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Misuse:
        std::fputs(CommandLine::usage(program).toLocal8Bit().constData(), stderr);
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    KeepLargeBlocksMapped();
    QApplication application(argc, argv);
    TfrmGL window(line.port.isEmpty() ? TBComPort::Settings().Port : line.port);
    logFrames(window);
    window.show();
    return application.exec();
}
