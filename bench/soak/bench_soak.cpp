// SPDX-License-Identifier: GPL-3.0-or-later
// A long run of the tool at the line's limit: the simulated sensor, attitude-sim,
// plays at its full rate for a set time while the tool's window, made in this
// process as the tool's own main makes it, decodes and draws. At every sample
// (each minute by default) one line gives the resident memory, the frames drawn
// and the packets found since the last sample. At the end every packet the
// simulator sent must have been found by the window's decoder, nothing may have
// been reported to the operator, and resident memory may not have grown beyond a
// small allowance after the first sample.
//
//   bench_soak [--minutes M] [--sample-seconds S] [-- simulator options...]

#include "BenchCommandLine.h"
#include "ErrorCapture.h"
#include "GLView.h"
#include "ProcessCost.h"
#include "SensorLine.h"
#include "SimulatorProcess.h"
#include "ToolLikeApplication.h"
#include "frmMain.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <malloc.h>

namespace {

constexpr int LineRate = SensorLine::PacketsPerSecond; // the simulator's full rate
// Growth of resident memory after the first sample that still counts as flat:
// allocators and Mesa's caches settle in steps of a few pages.
constexpr qint64 FlatAllowanceKiB = 2048;

qint64 statusKiB(const char *field)
{
    return ProcessCost::memoryKiB(ProcessCost::ownProcess(), field);
}

// Bytes the program holds from malloc and new: what a leak would grow.
qint64 heapInUseKiB()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}

// Bytes the allocator holds from the system, in use or free: grows beside an
// unchanged use when freed blocks cannot be used again.
qint64 heapHeldKiB()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64((info.arena + info.hblkhd) / 1024);
}

qint64 cpuNs()
{
    return ProcessCost::cpuTime(ProcessCost::ownProcess());
}

struct Sample
{
    double seconds = 0;
    qint64 residentKiB = 0;
    qint64 anonymousKiB = 0;
    qint64 heapKiB = 0;
    qint64 heapHeldKiB = 0;
    qint64 frames = 0;
    quint64 packets = 0;
    qint64 cpu = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    ToolLikeApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("The tool's window against attitude-sim at the line's full rate for minutes on end."));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"),
                                           QStringLiteral("How long the simulator plays (10)."),
                                           QStringLiteral("M"), QStringLiteral("10"));
    const QCommandLineOption sampleOption(QStringLiteral("sample-seconds"),
                                          QStringLiteral("Seconds between two rows (60)."),
                                          QStringLiteral("S"), QStringLiteral("60"));
    options.addOptions({minutesOption, sampleOption});
    options.addPositionalArgument(
        QStringLiteral("simulator-options"),
        QStringLiteral("After --: options for attitude-sim (--noise 0.05 --split)."),
        QStringLiteral("[-- simulator options...]"));
    BenchCommandLine::parse(options, -1);
    bool minutesOk = false;
    bool sampleOk = false;
    const double minutes = options.value(minutesOption).toDouble(&minutesOk);
    const int sampleSeconds = options.value(sampleOption).toInt(&sampleOk);
    if (!minutesOk || !sampleOk || minutes <= 0 || sampleSeconds <= 0)
        BenchCommandLine::misuse(options,
                                 QStringLiteral("--minutes and --sample-seconds need a number above 0"));
    const QStringList simulatorOptions = options.positionalArguments();
    const qint64 count = qint64(minutes * 60 * LineRate);
    if (count < 1)
        BenchCommandLine::misuse(options, QStringLiteral("too short a run"));

    QTemporaryDir dir;
    const QString summaryPath = dir.filePath(QStringLiteral("summary.json"));
    SimulatorProcess simulator(SimulatorProcess::Errors::Forwarded);
    if (!simulator.start(
            QStringLiteral(ATTITUDE_SIMULATOR),
            QStringList{"--count", QString::number(count), "--seed", "1", "--summary", summaryPath} +
                simulatorOptions)) {
        std::fprintf(stderr, "bench_soak: the simulator did not start\n");
        return 1;
    }
    const QString port = simulator.path();

    const ErrorCapture errors;
    auto window = std::make_unique<TfrmGL>(port);
    if (!window->link().isOpen()) {
        std::fprintf(stderr, "bench_soak: the tool could not open %s: %s\n", qPrintable(port),
                     qPrintable(errors.texts().join(QLatin1Char(' '))));
        return 1;
    }
    qint64 frames = 0;
    QObject::connect(window->glView(), &GLView::frameSwapped, [&] { ++frames; });
    window->show();

    std::printf("Soak: attitude-sim at %d packets a second for %g minutes (%lld packets), port %s\n",
                LineRate, minutes, static_cast<long long>(count), qPrintable(port));
    std::printf("| Minute | Resident memory (MiB) | Anonymous (MiB) | Heap in use (MiB) | Heap held (MiB) | "
                "Frames | Packets | CPU |\n|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    std::vector<Sample> samples{
        Sample{0, statusKiB("VmRSS"), statusKiB("RssAnon"), heapInUseKiB(), heapHeldKiB(), 0, 0, cpuNs()}};
    const auto sample = [&] {
        const Sample &last = samples.back();
        Sample now{double(clock.elapsed()) / 1000.0,
                   statusKiB("VmRSS"),
                   statusKiB("RssAnon"),
                   heapInUseKiB(),
                   heapHeldKiB(),
                   frames,
                   window->link().decoder().packets(),
                   cpuNs()};
        const double span = now.seconds - last.seconds;
        // The last sample may fall just after the sampler's own.
        if (span < 1.0)
            return;
        std::printf("| %.1f | %.1f | %.1f | %.1f | %.1f | %lld | %llu | %.0f %% |\n", now.seconds / 60.0,
                    double(now.residentKiB) / 1024.0, double(now.anonymousKiB) / 1024.0,
                    double(now.heapKiB) / 1024.0, double(now.heapHeldKiB) / 1024.0,
                    static_cast<long long>(now.frames - last.frames),
                    static_cast<unsigned long long>(now.packets - last.packets),
                    span > 0 ? 100.0 * double(now.cpu - last.cpu) / (span * 1e9) : 0.0);
        std::fflush(stdout);
        samples.push_back(now);
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    sampler.start(sampleSeconds * 1000);

    // Ends once the simulator has sent everything and the window has found it all,
    // or a minute after it should have.
    qint64 sent = -1;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (sent < 0) {
            const QJsonObject summary = SimulatorProcess::summary(summaryPath);
            if (SimulatorProcess::sendingEnded(summary))
                sent = summary.value(QStringLiteral("packets")).toInteger();
        }
        const bool drained = sent >= 0 && window->link().decoder().packets() >= quint64(sent);
        if (drained || clock.elapsed() > qint64(minutes * 60'000) + 60'000 || !errors.isEmpty())
            application.quit();
    });
    watcher.start(200);
    application.exec();
    sampler.stop();
    sample();

    const quint64 found = window->link().decoder().packets();
    const qint64 peakKiB = statusKiB("VmHWM");
    // Memory after the first sample, when the view, the fonts and Mesa are all set up.
    const qint64 settledKiB = samples.size() > 2 ? samples[1].residentKiB : samples.front().residentKiB;
    qint64 highestKiB = 0;
    for (std::size_t i = samples.size() > 2 ? 1 : 0; i < samples.size(); ++i)
        highestKiB = std::max(highestKiB, samples[i].residentKiB);
    const qint64 growthKiB = highestKiB - settledKiB;
    qint64 totalFrames = frames;
    window.reset();
    (void)simulator.finished(10000);

    const bool lost = sent < 0 || found != quint64(sent);
    const bool grew = growthKiB > FlatAllowanceKiB;
    std::printf("\nPackets sent %lld, found by the window %llu: %s\n", static_cast<long long>(sent),
                static_cast<unsigned long long>(found), lost ? "LOST" : "none lost");
    std::printf("Frames %lld in %.1f minutes\n", static_cast<long long>(totalFrames),
                samples.back().seconds / 60.0);
    std::printf("Resident memory after the first sample %.1f MiB, highest later %.1f MiB (growth %lld KiB, "
                "allowed %lld): %s; peak %.1f MiB\n",
                double(settledKiB) / 1024.0, double(highestKiB) / 1024.0, static_cast<long long>(growthKiB),
                static_cast<long long>(FlatAllowanceKiB), grew ? "GREW" : "flat", double(peakKiB) / 1024.0);
    if (!errors.isEmpty())
        std::printf("Reported to the operator: %s\n", qPrintable(errors.texts().join(QStringLiteral(" | "))));
    return lost || grew || !errors.isEmpty() ? 1 : 0;
}
