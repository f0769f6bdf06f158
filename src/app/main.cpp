// SPDX-License-Identifier: GPL-3.0-or-later
#include "CaptureFile.h"
#include "CommandLine.h"
#include "GLView.h"
#include "Instrument.h"
#include "LargeBlocks.h"
#include "LevelHere.h"
#include "ModelChoice.h"
#include "Operator.h"
#include "PortChoice.h"
#include "PortMemory.h"
#include "RenderingDefaults.h"
#include "SteadyClock.h"
#include "StopSignals.h"
#include "ValueLogFile.h"
#include "ViewMenu.h"
#include "frmMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// With ATTITUDE_FRAME_LOG set, every frame swapped prints "frame <ns>" on
// standard error, ns being the steady clock (CLOCK_MONOTONIC on Linux): the
// benchmarks time start-up and count frames with it. Off unless set.
void logFrames(const TfrmGL &window)
{
    if (!qEnvironmentVariableIsSet("ATTITUDE_FRAME_LOG") || !window.glView())
        return;
    QObject::connect(window.glView(), &GLView::frameSwapped, [] {
        std::fprintf(stderr, "frame %lld\n", static_cast<long long>(SteadyClock::nowNs()));
    });
}

// With ATTITUDE_FRAME_LOG set, every frame the channels window draws prints
// "channels <ns>" on standard error as the view's frames do.
void logChannelsFrames(const Instrument &instrument)
{
    if (!qEnvironmentVariableIsSet("ATTITUDE_FRAME_LOG"))
        return;
    QObject::connect(&instrument, &Instrument::channelsFrameDrawn, [] {
        std::fprintf(stderr, "channels %lld\n", static_cast<long long>(SteadyClock::nowNs()));
    });
}

// False when the settings could not be read or written: said, with what is wrong.
bool forgetPort(PortMemory &memory)
{
    const std::optional<QString> forgotten = memory.forget();
    if (!forgotten)
        return false;
    const QString file = Operator::shown(memory.fileName());
    if (forgotten->isEmpty())
        Operator::say(QStringLiteral("no port was remembered (%1)").arg(file));
    else
        Operator::say(QStringLiteral("forgot the port %1 (%2)").arg(Operator::shown(*forgotten), file));
    return true;
}

// A port given with --port that opened is kept for the next start, if it is a
// serial device the system lists: never a pseudo-terminal, whose name goes to
// other programs' terminals once it closes. Those are told apart before the
// system is asked for its list.
void rememberPort(PortMemory &memory, const QString &portName)
{
    if (PortChoice::leadsToPseudoTerminal(portName))
        return;
    const QString before = memory.remembered();
    const QString now = memory.remember(portName, PortChoice::available());
    if (now != before)
        Operator::say(QStringLiteral("remembered the port %1 for the next start without --port (%2)")
                          .arg(Operator::shown(now), Operator::shown(memory.fileName())));
}

// The remembered port a start without --port may open: never one that leads to
// a pseudo-terminal (written by hand, copied from another machine or kept by an
// older build), which by now may be someone's terminal.
QString rememberedToOpen(PortMemory &memory)
{
    const QString remembered = memory.remembered();
    if (remembered.isEmpty())
        return {};
    if (PortChoice::leadsToPseudoTerminal(remembered)) {
        Operator::say(QStringLiteral("the remembered port %1 is a pseudo-terminal, which may be someone's "
                                     "terminal by now: the tool does not open it, and goes on as if none were "
                                     "remembered. Give the port with --port (a pseudo-terminal too), or "
                                     "forget it with --forget-port")
                          .arg(Operator::shown(remembered)));
        return {};
    }
    Operator::say(QStringLiteral("opening the remembered port %1 (--port picks another, --forget-port "
                                 "forgets it)")
                      .arg(Operator::shown(remembered)));
    return remembered;
}

// What the command line asks for besides a run: done with no display, and with
// the status the manual gives.
int act(const CommandLine &line)
{
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(CommandLine::help().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("%s %s\n", qPrintable(Operator::program()), ATTITUDE_VERSION);
        return 0;
    case CommandLine::Action::ListPorts:
        std::fputs(PortChoice::listing().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::ForgetPort: {
        PortMemory memory;
        return forgetPort(memory) ? 0 : 1;
    }
    case CommandLine::Action::Misuse:
        Operator::say(Operator::shown(line.error) + QLatin1Char('\n') +
                      CommandLine::help().section(QLatin1Char('\n'), 0, 0));
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Read before QApplication, so that --help and --list-ports work without a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    Operator::setProgram(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    const CommandLine line = CommandLine::parse(arguments);
    if (line.action != CommandLine::Action::Run) {
        // Only for the help's usage line, which names the program as the user called it.
        const QCoreApplication core(argc, argv);
        return act(line);
    }

    // Both files are made before anything opens: a refused one ends the start
    // with nothing else begun, and takes the other, new and empty, with it.
    std::unique_ptr<ValueLogFile> log;
    if (!line.log.isEmpty()) {
        QString error;
        bool exists = false;
        log = ValueLogFile::create(line.log, SteadyClock::nowNs(), {}, error, exists);
        if (!log) {
            Operator::say(
                exists ? QStringLiteral("%1 exists already: --log never replaces a file, give it a new one")
                             .arg(Operator::shown(line.log))
                       : QStringLiteral("cannot log to %1: %2").arg(Operator::shown(line.log), error));
            return 2;
        }
    }
    std::unique_ptr<CaptureFile> capture;
    if (!line.record.isEmpty()) {
        QString error;
        bool exists = false;
        capture = CaptureFile::create(line.record, error, exists);
        if (!capture) {
            Operator::say(
                exists ? QStringLiteral("%1 exists already: --record never replaces a file, give it a "
                                        "new one")
                             .arg(Operator::shown(line.record))
                       : QStringLiteral("cannot record to %1: %2").arg(Operator::shown(line.record), error));
            if (log) {
                log.reset();
                QFile::remove(line.log);
            }
            return 2;
        }
    }

    PortMemory memory;
    const QString remembered = line.port.isEmpty() ? rememberedToOpen(memory) : QString();
    const QString port = PortChoice::toOpen(line.port, remembered);

    ChooseRenderingDefaults();
    QApplication application(argc, argv);
    // Closed as at Escape: every window, an error box too, so that the loop ends
    // and the window, the port and the recording close as they always do.
    StopSignals stopSignals;
    // The channels window, open as the tool ends, opens at the next start.
    QPointer<Instrument> ending;
    QObject::connect(&stopSignals, &StopSignals::arrived, [&ending] {
        if (ending)
            ending->toolEnding();
        QApplication::closeAllWindows();
    });
    // The channels window and the log, fed with every packet the link applies:
    // wired before the window can open the port, so that the packets that come
    // while a start-up error box is open are kept and logged too.
    std::optional<Instrument> instrument;
    TfrmGL window(port, std::move(capture), [&](TfrmGL &made) {
        instrument.emplace(&made);
        ending = &*instrument;
        QObject::connect(&made.link(), &SensorLink::readingsApplied, &*instrument, &Instrument::take);
        if (log)
            instrument->startLog(std::move(log));
    });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &*instrument, &Instrument::toolEnding);
    instrument->followView(&window);
    // The view's context menu, owned by the window; its entries come from the tool's parts.
    auto *menu = new ViewMenu(&window);
    instrument->addMenuEntries(menu->menu());
    menu->menu()->addSeparator();
    (new LevelHere(&window))->addMenuEntry(menu->menu());
    // Declared after the window, so gone before the view it shows models in.
    ModelChoice modelChoice(window.glView(), &window.modelVertices(), &window);
    modelChoice.addMenuEntries(menu->menu());
    QObject::connect(&modelChoice, &ModelChoice::viewChanged, &window, &TfrmGL::RepaintRequest);
    // A big file's progress in the title, as the view has no room of its own for it.
    QObject::connect(&modelChoice, &ModelChoice::progressNoteChanged,
                     [&window, title = window.windowTitle()](const QString &note) {
                         window.setWindowTitle(note.isEmpty() ? title : title + QStringLiteral("— ") + note);
                     });
    modelChoice.start(line.model);
    if (!line.port.isEmpty()) {
        if (window.link().isOpen())
            rememberPort(memory, line.port);
        // Missing at start-up and plugged in since: it opened all the same.
        QObject::connect(&window, &TfrmGL::portOpened, [&memory, &line] { rememberPort(memory, line.port); });
    }
    logFrames(window);
    logChannelsFrames(*instrument);
    // One came while the window was made: it is not shown at all.
    if (stopSignals.received())
        return 0;
    window.show();
    if (line.channels)
        instrument->showChannels();
    else
        instrument->restoreChannels();
    return application.exec();
}
