// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "CaptureReader.h"
#include "ModelFile.h"
#include "OffscreenView.h"
#include "RecordingFile.h"
#include "RecordingIndexer.h"
#include "SensorChannels.h"
#include "VideoExport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

constexpr int Timeout = 60000;
const SensorDecoder::Settings StartSettings{10, 60, 0, -28};

// seconds of a line at its limit, every channel in turn, the values sweeping.
QByteArray flight(int seconds)
{
    QByteArray data;
    const int packets = seconds * 320;
    for (int i = 0; i < packets; ++i)
        data.append(bytes({255, 1 + i % 6, int(127 + 100 * std::sin(i / 200.0))}));
    return data;
}

std::shared_ptr<const RecordingIndex> indexOf(const QString &path)
{
    QString error;
    RecordingIndexer indexer(RecordingFile::open(path, nullptr, error), QFileInfo(path).size(), 100);
    while (indexer.step(4096) == RecordingIndexer::Step::Going) {
    }
    return indexer.index();
}

// The view state after every packet of data that came at or before timeNs.
ViewState stateAt(const QByteArray &data, qint64 timeNs)
{
    ViewState state;
    SensorDecoder decoder;
    qint64 bytes = 0;
    while (bytes + 3 <= data.size() && CaptureReader::timeAt(bytes + 3) <= timeNs)
        bytes += 3;
    decoder.feed(data.left(bytes), StartSettings, [&state](const AppliedPacket &packet) {
        state.*SensorChannels::of(packet.channel).field = packet.value;
    });
    return state;
}

// What ffprobe says of a video's first stream: "key=value" lines.
QString probe(const QString &video)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                   "stream=codec_name,width,height,nb_read_frames,duration", "-of",
                   "default=noprint_wrappers=1", video});
    if (!ffprobe.waitForFinished(Timeout))
        return {};
    return QString::fromLocal8Bit(ffprobe.readAllStandardOutput());
}

} // namespace

// A recording's view made into a video offscreen, frame by frame at the
// recording's times: the MP4 that ffmpeg makes of it has the length and the
// frames asked for; without ffmpeg the PNG frames show the state of their
// times as the view draws it; a cancelled export leaves nothing behind.
class tst_VideoExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<const ModelMesh> m_aircraft;

    QString write(const QString &name, const QByteArray &data)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() ? path : QString();
    }

    VideoExport::Options options(const QString &recording, const QString &video, const QSize &size, int fps)
    {
        VideoExport::Options made;
        made.recording = recording;
        made.index = indexOf(recording);
        made.settings = StartSettings;
        made.model = m_aircraft;
        made.axisLabels = ViewScene::channelLabels();
        made.video.path = video;
        made.video.size = size;
        made.video.fps = fps;
        return made;
    }

    static bool finished(VideoExport &exporter, QString &message)
    {
        QSignalSpy done(&exporter, &VideoExport::finished);
        // A real event loop: the frames go to ffmpeg as the pipe takes them.
        if (!done.wait(Timeout))
            return false;
        message = done.at(0).at(1).toString();
        return done.at(0).at(0).toBool();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ModelVertexArray vertices{};
        QCOMPARE(ModelFile::load(QStringLiteral(ATTITUDE_MODEL_FILE), vertices).fault,
                 ModelFile::Fault::None);
        m_aircraft = std::make_shared<const ModelMesh>(ModelMesh::fighter(vertices));
    }

    void anMp4OfTenSeconds()
    {
        const QString ffmpeg = VideoWriter::findFfmpeg();
        if (ffmpeg.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("ffmpeg and ffprobe are not installed (scripts/test installs them)");
        const QString recording = write(QStringLiteral("ten.bin"), flight(10));
        const QString video = m_dir.filePath(QStringLiteral("ten.mp4"));
        VideoExport exporter;
        VideoExport::Options made = options(recording, video, QSize(160, 120), 30);
        made.toNs = 10'000'000'000;
        made.video.ffmpeg = ffmpeg;
        QString message;
        QVERIFY2(exporter.start(made, message), qPrintable(message));
        QCOMPARE(exporter.frames(), 300);
        QVERIFY2(finished(exporter, message), qPrintable(message));
        QCOMPARE(message, video + QStringLiteral(": 160x120 at 30 frames a second, frames written: 300"));
        QCOMPARE(probe(video), QStringLiteral("codec_name=h264\nwidth=160\nheight=120\nduration=10.000000\n"
                                              "nb_read_frames=300\n"));
    }

    // Without ffmpeg: a folder of PNG files, frame k the view of the state at
    // from + k / fps as the window draws it, the read-outs in a band below.
    void framesWithoutFfmpeg()
    {
        const QByteArray data = flight(3);
        const QString recording = write(QStringLiteral("three.bin"), data);
        const QString video = m_dir.filePath(QStringLiteral("three.mp4"));
        VideoExport exporter;
        VideoExport::Options made = options(recording, video, QSize(200, 150), 4);
        made.fromNs = 1'000'000'000;
        made.toNs = 2'000'000'000;
        QString message;
        QVERIFY2(exporter.start(made, message), qPrintable(message));
        QCOMPARE(exporter.kind(), VideoWriter::Kind::PngSequence);
        QVERIFY2(finished(exporter, message), qPrintable(message));
        const QString folder = m_dir.filePath(QStringLiteral("three-frames"));
        QCOMPARE(exporter.target(), folder);
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{"frame-000001.png", "frame-000002.png",
                                                                   "frame-000003.png", "frame-000004.png"}));
        QVERIFY(!QFile::exists(video));

        OffscreenView view(QSize(200, 150));
        view.setModel(m_aircraft);
        for (int k = 0; k < 4; ++k) {
            const QImage frame(
                QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(k + 1, 6, 10, QChar('0'))));
            QCOMPARE(frame.size(), QSize(200, 150));
            const QImage expected = view.render(stateAt(data, 1'000'000'000 + k * 250'000'000));
            // Above the band of read-outs, the very picture.
            const QRect scene(0, 0, 200, 120);
            QCOMPARE(frame.copy(scene).convertToFormat(QImage::Format_RGB32), expected.copy(scene));
            // The band: dark, with the read-outs' light text in it.
            int light = 0;
            for (int y = 135; y < 150; ++y)
                for (int x = 0; x < 200; ++x)
                    light += qGray(frame.pixel(x, y)) > 200;
            QVERIFY2(light > 30, qPrintable(QString::number(light)));
        }
    }

    void cancelledLeavesNothing()
    {
        const QString recording = write(QStringLiteral("long.bin"), flight(20));
        const QString video = m_dir.filePath(QStringLiteral("cancelled.mp4"));
        VideoExport exporter;
        VideoExport::Options made = options(recording, video, QSize(320, 240), 30);
        made.video.ffmpeg = VideoWriter::findFfmpeg();
        QString message;
        QVERIFY2(exporter.start(made, message), qPrintable(message));
        QSignalSpy progressed(&exporter, &VideoExport::progressed);
        QSignalSpy done(&exporter, &VideoExport::finished);
        QVERIFY(progressed.wait(Timeout));
        exporter.cancel();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QCOMPARE(done.at(0).at(1).toString(), QStringLiteral("cancelled"));
        QVERIFY(!QFile::exists(video));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("cancelled-frames"))));
    }

    void refused_data()
    {
        QTest::addColumn<qint64>("fromNs");
        QTest::addColumn<qint64>("toNs");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("error");
        QTest::newRow("a start beyond the end")
            << qint64(5'000'000'000) << qint64(6'000'000'000) << QSize(64, 48) << 30
            << "the recording runs from 0 to 2.000 s: it has no 5.000 s to start from";
        QTest::newRow("an end before the start")
            << qint64(1'000'000'000) << qint64(500'000'000) << QSize(64, 48) << 30
            << "the end, 0.500 s, is not after the start, 1.000 s";
        QTest::newRow("no frames a second") << qint64(0) << qint64(1'000'000'000) << QSize(64, 48) << 0
                                            << "0 frames a second is not 1 to 240";
    }
    void refused()
    {
        QFETCH(qint64, fromNs);
        QFETCH(qint64, toNs);
        QFETCH(QSize, size);
        QFETCH(int, fps);
        QFETCH(QString, error);
        const QString recording = write(QStringLiteral("two.bin"), flight(2));
        VideoExport exporter;
        VideoExport::Options made =
            options(recording, m_dir.filePath(QStringLiteral("refused.mp4")), size, fps);
        made.fromNs = fromNs;
        made.toNs = toNs;
        QString said;
        QVERIFY(!exporter.start(made, said));
        QCOMPARE(said, error);
    }
};

QTEST_MAIN(tst_VideoExport)
#include "tst_videoexport.moc"
