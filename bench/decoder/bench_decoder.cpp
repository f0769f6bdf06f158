// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the sensor decoder on a long stream with noise, fed in the
// pieces the window hands it: 2048 bytes (the most one received-data event
// carries) and 3 bytes (one packet an event, as a line at its limit gives).
// Its goal holds it to a plain pass over the same bytes in the same pieces, in
// this process, in turns with it: every marker byte found with memchr, as a
// parser's first step, which stands for how fast the machine runs such code.
// Google Benchmark times both; their figures are printed as lines of the table.

#include "BenchCommandLine.h"
#include "InTurns.h"
#include "ResultTable.h"
#include "SensorDecoder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>

#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

constexpr qsizetype StreamBytes = 16 * 1024 * 1024;

// Packets on every channel, with one byte in ten replaced by noise: stray
// bytes, lost bytes' neighbours, markers in the middle of packets.
const QByteArray &noisyStream()
{
    static const QByteArray stream = [] {
        std::mt19937 random(8);
        std::uniform_int_distribution<int> channel(1, 6);
        std::uniform_int_distribution<int> value(0, 254);
        std::uniform_int_distribution<int> anyByte(0, 255);
        std::bernoulli_distribution noise(0.1);
        QByteArray bytes;
        bytes.reserve(StreamBytes);
        while (bytes.size() < StreamBytes) {
            const char packet[3] = {char(255), char(channel(random)), char(value(random))};
            for (char b : packet)
                bytes.append(noise(random) ? char(anyByte(random)) : b);
        }
        bytes.truncate(StreamBytes);
        return bytes;
    }();
    return stream;
}

void decode(benchmark::State &state)
{
    const QByteArray &stream = noisyStream();
    const auto piece = qsizetype(state.range(0));
    const SensorDecoder::Settings settings{10, 60, 0, -28};
    SensorDecoder decoder;
    qint64 applied = 0;
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            SensorReadings readings;
            decoder.feed(QByteArrayView(stream.constData() + at, qMin(piece, stream.size() - at)), settings,
                         readings);
            applied += readings.appliedMask;
        }
        benchmark::DoNotOptimize(applied);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * stream.size());
}
BENCHMARK(decode)->Arg(2048)->Arg(3)->Unit(benchmark::kMillisecond);

// The plain pass: every marker of the same stream found in the same pieces.
void findMarkers(benchmark::State &state)
{
    const QByteArray &stream = noisyStream();
    const auto piece = qsizetype(state.range(0));
    qint64 found = 0;
    for (auto _ : state) {
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            const char *from = stream.constData() + at;
            const char *end = from + qMin(piece, stream.size() - at);
            while (const void *marker = std::memchr(from, 0xff, std::size_t(end - from))) {
                ++found;
                from = static_cast<const char *>(marker) + 1;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * stream.size());
}
BENCHMARK(findMarkers)->Arg(2048)->Unit(benchmark::kMillisecond);

// Keeps the figures instead of printing Google Benchmark's own table.
class Collector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end())
                bytesPerSecond[run.benchmark_name()] = double(rate->second);
        }
    }
    std::map<std::string, double> bytesPerSecond;
};

// The goal, written once; doc/benchmarks.md gives where it comes from.
constexpr double DecoderOverPlainPass = 3.75;

} // namespace

int main(int argc, char *argv[])
{
    benchmark::Initialize(&argc, argv);
    const QCoreApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("The decoder's throughput against a plain pass."));
    BenchCommandLine::Parts parts(options, {QStringLiteral("decoder")});
    BenchCommandLine::parse(options);
    parts.read(options);

    // Seconds a byte of one benchmark, run alone; nothing when it gave no figure.
    const auto timed = [](const char *name) -> std::optional<double> {
        Collector collector;
        benchmark::RunSpecifiedBenchmarks(&collector, std::string("^") + name + "$");
        const auto found = collector.bytesPerSecond.find(name);
        if (found == collector.bytesPerSecond.end() || found->second <= 0)
            return std::nullopt;
        return 1.0 / found->second;
    };
    enum Side
    {
        Decoder,
        PlainPass
    };
    InTurns turns({QStringLiteral("the decoder"), QStringLiteral("the plain pass")}, {PlainPass});
    if (!turns.run(
            [&](int side, int) { return timed(side == Decoder ? "decode/2048" : "findMarkers/2048"); }))
        return 1;
    const std::optional<double> small = timed("decode/3");
    if (!small)
        return 1;

    const auto mbPerSecond = [](const std::vector<double> &secondsPerByte) {
        QStringList shown;
        for (const double each : secondsPerByte)
            shown << QString::number(1e-6 / each, 'f', 0);
        return shown.join(QStringLiteral(", ")) + QStringLiteral(" MB/s");
    };
    ResultTable::part("decoder");
    ResultTable::info(QStringLiteral("Decoder, noisy stream in 2048-byte reads, each run"),
                      mbPerSecond(turns.values(Decoder)));
    ResultTable::info(
        QStringLiteral("The plain pass: its markers found with memchr in 2048-byte reads, each run"),
        mbPerSecond(turns.values(PlainPass)));
    ResultTable::ratioRow(
        QStringLiteral("The decoder's time against the plain pass's over the same bytes, in turns"),
        turns.pairs(Decoder, PlainPass), ResultTable::Goal::atMost(DecoderOverPlainPass, "x"));
    ResultTable::info(QStringLiteral("Decoder, noisy stream in 3-byte reads"), mbPerSecond({*small}));
    benchmark::Shutdown();
    return 0;
}
