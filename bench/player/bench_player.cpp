// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings played back and made into videos.
//
// jump: a one-hour capture at the line's limit (320 packets a second), written
// here, is opened (indexed), then jumped about in: each jump computes the state
// at a random time exactly, from the nearest checkpoint. Its reference is the
// plainest way to the same state from the same checkpoint: the file's bytes
// from there to the place read and fed to a fresh decoder. Opening is held to
// reading the whole file and feeding it to a decoder once. Both in turns with
// their references; the issue's own figure for a jump, 50 ms, is shown beside.
//
// export: a recording made into an MP4 at 640x480 and 30 frames a second, as
// the tool does it (offscreen frames handed to ffmpeg): the recording's length
// over the export's wall time, whose reference is the recording's own time.

#include "BenchCommandLine.h"
#include "BenchFolder.h"
#include "CaptureReader.h"
#include "InTurns.h"
#include "ModelFile.h"
#include "MonotonicClock.h"
#include "RecordingFile.h"
#include "RecordingIndexer.h"
#include "ResultTable.h"
#include "SensorLine.h"
#include "Stats.h"
#include "VideoExport.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ms;
using ResultTable::ratioRow;
using ResultTable::row;

namespace {

// At 320 packets a second this makes 1,152,000 packets of 3 bytes, about 3.5 MB with the noise
// bytes.
constexpr int HourSeconds = 3600;
// Odd, so that the median has one true middle: the 101st of 201 sorted times.
constexpr int Jumps = 201;
constexpr int ExportSeconds = 20;
constexpr int ExportRuns = 5;
// Shared by the jumps, the decoders they are measured against and the export, so that both sides
// of a ratio decode under the same settings.
const SensorDecoder::Settings StartSettings{10, 60, 0, -28};

// The goals, each written once; doc/benchmarks.md gives where each comes from.
constexpr double JumpOverSpan = 2.0;
constexpr double IssueJumpMs = 50.0;
constexpr double OpeningOverDecoding = 3.0;
// A ratio of recorded time to wall time: the 20 s recording has to be exported in less than 20 s.
constexpr double ExportOverRealTime = 1.0;

// Gives back 1, so that a caller can report and leave in one return; main hands that value on as
// the exit status.
int failure(const char *what)
{
    std::fprintf(stderr, "bench_player: %s\n", what);
    return 1;
}

// seconds of a flight at the line's limit: every channel in turn, each
// swaying as a sensor on a banking aircraft does, now and then a noise byte.
bool writeFlight(const QString &path, int seconds)
{
    // A fixed seed: each run writes the same flight, so results from different runs compare like
    // with like.
    std::mt19937 random(37);
    std::bernoulli_distribution noise(0.05);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    const qint64 packets = qint64(seconds) * SensorLine::PacketsPerSecond;
    for (qint64 i = 0; i < packets; ++i) {
        // The remainder keeps noise within 0 to 254, so it cannot be mistaken for the 255 that
        // starts a packet. It falls between packets, not inside one.
        if (noise(random))
            block.append(char(random() % 255));
        // Channels go round from 1 to 6: packet 0 is channel 1, packet 5 is channel 6, packet 6 is
        // channel 1 again.
        const int channel = 1 + int(i % 6);
        const double t = double(i) / SensorLine::PacketsPerSecond;
        // Stays within 27 to 227, so a value fits its byte and does not look like the 255 that
        // starts a packet. Each channel sways at its own rate, from 0.4 radians a second for
        // channel 1 to 0.9 for channel 6.
        const int value = int(127 + 100 * std::sin(t * (0.3 + 0.1 * channel)));
        block.append(char(255)).append(char(channel)).append(char(value));
        // Written out whenever it passes 1 MiB, so memory stays small however long the flight: the
        // hour goes out as three such blocks and a remainder.
        if (block.size() > 1 << 20) {
            if (file.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    // The remainder below 1 MiB; for a short flight, such as the 20 s one, this is the only write.
    return file.write(block) == block.size();
}

std::shared_ptr<const RecordingIndex> indexOf(const QString &path)
{
    QString error;
    RecordingIndexer indexer(RecordingFile::open(path, nullptr, error), QFileInfo(path).size(), 100);
    // The work is all in the condition: each step takes the indexing a bounded stretch further,
    // and any answer but Going ends the loop.
    while (indexer.step(1 << 16) == RecordingIndexer::Step::Going) {
    }
    return indexer.index();
}

// Returns the number of packets applied, or -1 when the file does not open. The caller only tests
// for the failure.
qint64 decodeWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // One decoder for the whole file: 64 KiB is not a multiple of 3, so a block can end in the
    // middle of a packet that the next one completes.
    SensorDecoder decoder;
    std::vector<char> block(64 * 1024);
    qint64 applied = 0;
    for (qint64 read; (read = file.read(block.data(), qint64(block.size()))) > 0;)
        decoder.feed(QByteArrayView(block.data(), read), StartSettings,
                     [&applied](const AppliedPacket &) { ++applied; });
    return applied;
}

// The order matters: the index left by the timed openings gives the length the targets are drawn
// from, and an untimed pass over the targets finds the spans that the timed turns then decode as
// the reference.
int jumps(const QString &capture)
{
    if (!writeFlight(capture, HourSeconds))
        return failure("cannot write the one-hour capture");
    // Opening, against reading and decoding the file once.
    enum
    {
        // The values are the positions of the names handed to InTurns, and come back as the side
        // to run, so the two orders must agree.
        Opening,
        Decoding
    };
    // Kept outside the turns: each opening replaces it, and the last one serves all the jumps
    // below. A null index is caught after the turns, not inside them.
    std::shared_ptr<const RecordingIndex> index;
    InTurns opening({QStringLiteral("opening"), QStringLiteral("decoding the file once")}, {Decoding});
    if (!opening.run([&](int side, int) -> std::optional<double> {
            const qint64 start = MonotonicClock::now();
            if (side == Opening)
                index = indexOf(capture);
            else if (decodeWhole(capture) < 0)
                return std::nullopt;
            return double(MonotonicClock::now() - start);
        }) ||
        !index)
        return failure("cannot open the one-hour capture");

    std::mt19937 random(5);
    // Both ends are included, so the very start and the very end of the recording can be drawn.
    std::uniform_int_distribution<qint64> anywhere(0, index->lengthNs());
    std::vector<qint64> targets;
    for (int i = 0; i < Jumps; ++i)
        targets.push_back(anywhere(random));

    QString error;
    // Reader and file are opened once, ahead of the clock, so neither side of the comparison pays
    // for opening.
    const std::unique_ptr<RecordingReader> reader = RecordingFile::open(capture, nullptr, error);
    QFile file(capture);
    if (!reader || !file.open(QIODevice::ReadOnly))
        return failure("cannot read the one-hour capture");
    // Where each jump's span begins (its checkpoint) and ends (the place).
    std::vector<std::pair<qint64, qint64>> spans;
    // Each jump is made once untimed, because only the reader's position afterwards tells where
    // its span ends.
    for (const qint64 target : targets) {
        RecordingIndex::State state;
        if (!index->restoreAt(target, StartSettings, *reader, state, error))
            return failure("a jump failed");
        // The search finds the first checkpoint later than the target, so the one before it is the
        // nearest at or before. With checkpoints at 10 s and 20 s, targets of 10 s and 14 s both
        // find 20 s and step back to 10 s.
        const auto &checkpoints = index->checkpoints();
        const auto after =
            std::upper_bound(checkpoints.begin(), checkpoints.end(), target,
                             [](qint64 t, const RecordingIndex::Checkpoint &c) { return t < c.timeNs; });
        // A target earlier than the first checkpoint has none to step back to, so its span begins
        // at the start of the file.
        const qint64 from = after == checkpoints.begin() ? 0 : std::prev(after)->position.offset;
        // The position must be taken before the next restoreAt moves the same reader.
        spans.emplace_back(from, reader->position().offset);
    }
    enum
    {
        // As above, these values must follow the order of the names given to InTurns.
        Jump,
        Span
    };
    // Every single jump of every round, for the percentile and the slowest; the ratio uses only
    // each round's median.
    std::vector<double> allJumps;
    // Kept between jumps so that its memory is reused, and the reference is not charged for a new
    // allocation each time.
    std::vector<char> bytes;
    InTurns turns({QStringLiteral("the jumps"), QStringLiteral("decoding their spans")}, {Span});
    if (!turns.run([&](int side, int) -> std::optional<double> {
            std::vector<double> each;
            for (int i = 0; i < Jumps; ++i) {
                const qint64 start = MonotonicClock::now();
                if (side == Jump) {
                    RecordingIndex::State state;
                    if (!index->restoreAt(targets[std::size_t(i)], StartSettings, *reader, state, error))
                        return std::nullopt;
                } else {
                    const auto [from, to] = spans[std::size_t(i)];
                    bytes.resize(std::size_t(to - from));
                    // A fresh decoder for each span, made while the clock runs, as the jump's
                    // State is on the other side.
                    SensorDecoder decoder;
                    // A short read counts as a failure: decoding fewer bytes would make the
                    // reference look faster than it is.
                    if (!file.seek(from) ||
                        file.read(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
                        return std::nullopt;
                    decoder.feed(QByteArrayView(bytes.data(), qsizetype(bytes.size())), StartSettings,
                                 [](const AppliedPacket &) {});
                }
                each.push_back(double(MonotonicClock::now() - start));
            }
            if (side == Jump)
                allJumps.insert(allJumps.end(), each.begin(), each.end());
            // One value a round, so that a few slow jumps do not sway the ratio.
            return Stats::median(each);
        }))
        return failure("the jumps failed");

    ResultTable::part("jump");
    info(QStringLiteral("A one-hour capture at the line's limit: packets, bytes, checkpoints"),
         QStringLiteral("%1, %2, %3 (%4 KiB)")
             .arg(index->packets())
             .arg(QFileInfo(capture).size())
             .arg(index->checkpoints().size())
             .arg(index->memoryBytes() / 1024));
    info(QStringLiteral("Opening it (indexing), each run"), [&] {
        QStringList each;
        for (const double ns : opening.values(Opening))
            each << ms(ns, 0);
        return each.join(QStringLiteral(", "));
    }());
    ratioRow(QStringLiteral("Opening it against decoding the file once, in turns"),
             opening.pairs(Opening, Decoding), Goal::atMost(OpeningOverDecoding, "x"));
    // In nanoseconds, like all the times here; the row divides it by 1e6 to hold it to a goal in
    // milliseconds.
    const double median = Stats::median(allJumps);
    row(QStringLiteral("A jump anywhere in it, median of %1 (99th percentile, slowest)").arg(allJumps.size()),
        QStringLiteral("%1 (%2, %3)")
            .arg(ms(median, 3), ms(Stats::percentile(allJumps, 0.99), 3),
                 ms(*std::max_element(allJumps.begin(), allJumps.end()), 3)),
        Goal::atMost(IssueJumpMs, " ms").from(QStringLiteral("the issue's figure")), median / 1e6);
    ratioRow(
        QStringLiteral("A jump against decoding its span from the same checkpoint, in turns (medians of %1)")
            .arg(Jumps),
        turns.pairs(Jump, Span), Goal::atMost(JumpOverSpan, "x"));
    return 0;
}

// Everything the runs share (recording, index, aircraft, settings) is prepared once before the
// first clock starts, so the wall times cover the export alone.
int exports(const QString &recording, const QString &folder)
{
    if (!writeFlight(recording, ExportSeconds))
        return failure("cannot write the recording to export");
    const QString ffmpeg = VideoWriter::findFfmpeg();
    if (ffmpeg.isEmpty())
        return failure("ffmpeg is not installed (scripts/deps installs it)");
    ModelVertexArray vertices{};
    if (ModelFile::load(QStringLiteral(ATTITUDE_DATA_DIR "/fighter.gl"), vertices).fault !=
        ModelFile::Fault::None)
        return failure("cannot read the aircraft");
    VideoExport::Options options;
    options.recording = recording;
    options.index = indexOf(recording);
    options.settings = StartSettings;
    options.model = std::make_shared<const ModelMesh>(ModelMesh::fighter(vertices));
    options.axisLabels = ViewScene::channelLabels();
    options.video.size = QSize(640, 480);
    options.video.fps = 30;
    options.video.ffmpeg = ffmpeg;
    // Taken from the index, in nanoseconds as the wall times are, so the ratio needs no
    // conversion.
    const double length = double(options.index->lengthNs());
    std::vector<double> walls;
    for (int run = 0; run < ExportRuns; ++run) {
        options.video.path = QDir(folder).filePath(QStringLiteral("export-%1.mp4").arg(run));
        VideoExport exporter;
        QEventLoop loop;
        bool ok = false;
        // Connected before start, so that the end cannot be missed. The loop is the connection's
        // context, so the connection goes when the run's loop does.
        QObject::connect(&exporter, &VideoExport::finished, &loop, [&](bool done) {
            ok = done;
            loop.quit();
        });
        QString error;
        // The clock covers start itself and runs until the loop has been left, after finished came
        // in.
        const qint64 start = MonotonicClock::now();
        if (!exporter.start(options, error))
            return failure(qPrintable(error));
        loop.exec();
        if (!ok)
            return failure("an export failed");
        walls.push_back(double(MonotonicClock::now() - start));
        // Removed once the time is taken, so the videos do not pile up and the deletion is not
        // measured.
        QFile::remove(options.video.path);
    }
    ResultTable::part("export");
    QStringList each;
    for (const double wall : walls)
        each << QString::number(wall / 1e9, 'f', 2) + QStringLiteral(" s");
    info(QStringLiteral("Export of %1 s at 640x480, 30 frames/s, H.264 through ffmpeg: wall time, each run")
             .arg(ExportSeconds),
         each.join(QStringLiteral(", ")));
    // The same length repeated, one for each wall time, to form pairs. A 20 s recording exported
    // in 5 s gives 4x: larger is better here, hence a goal of above where the other ratios have
    // atMost.
    std::vector<double> lengths(walls.size(), length);
    ratioRow(QStringLiteral("The recording's length over the export's wall time"), Pairs::of(lengths, walls),
             Goal::above(ExportOverRealTime, "x"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to exist before exports runs its QEventLoop.
    QApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Recordings played back and made into videos."));
    // The parts add their options to the parser before it parses, and read their values from it
    // after.
    BenchCommandLine::Parts parts(options, {QStringLiteral("jump"), QStringLiteral("export")});
    BenchCommandLine::parse(options);
    parts.read(options);
    const BenchFolder folder;
    // A nonzero result ends the program with that status, so the export is not tried after a
    // failed jump part.
    if (parts.runs(QStringLiteral("jump")))
        if (const int failed = jumps(folder.filePath(QStringLiteral("hour.bin"))))
            return failed;
    if (parts.runs(QStringLiteral("export")))
        if (const int failed =
                exports(folder.filePath(QStringLiteral("flight.bin")), folder.filePath(QString())))
            return failed;
    return 0;
}
