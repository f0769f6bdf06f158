// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "CaptureReader.h"
#include "RecordingIndex.h"
#include "RecordingIndexer.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<RecordingReader> captureOf(const QByteArray &data)
{
    auto device = std::make_unique<QBuffer>();
    device->setData(data);
    device->open(QIODevice::ReadOnly);
    return std::make_unique<CaptureReader>(std::move(device));
}

// A line's worth of packets: every channel in a shuffled order, now and then
// one the sensor has not, a stretch of one channel alone, noise between some.
QByteArray line(int packets, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data;
    for (int i = 0; i < packets; ++i) {
        if (random.bounded(10) == 0)
            data.append(char(random.bounded(255)));
        const bool alone = i >= packets / 2 && i < packets / 2 + 400;
        const int channel = alone ? 4 : random.bounded(20) == 0 ? 7 : 1 + int(random.bounded(6));
        data.append(bytes({255, channel, int(random.bounded(255))}));
    }
    return data;
}

std::shared_ptr<const RecordingIndex> indexOf(const QByteArray &data, int longestWindow,
                                              std::size_t maxCheckpoints = RecordingIndex::MaxCheckpoints)
{
    RecordingIndexer indexer(captureOf(data), data.size(), longestWindow, maxCheckpoints);
    while (indexer.step(100) == RecordingIndexer::Step::Going) {
    }
    return indexer.index();
}

// The history entries compared: past the longest window any row asks for, so
// that what lies beyond the window is compared too.
constexpr int Entries = 200;

// What a decoder holds and what each channel's last packet applied, as text.
QString describe(const SensorDecoder &decoder,
                 const std::array<std::optional<AppliedPacket>, SensorReadings::Channels + 1> &latest)
{
    QString text;
    for (int i = 1; i <= Entries; ++i)
        text += QStringLiteral("%1/%2 ").arg(decoder.historyX().entry(i)).arg(decoder.historyZ().entry(i));
    for (int channel = 1; channel <= SensorReadings::Channels; ++channel) {
        const std::optional<quint8> last = decoder.lastValue(channel);
        text += QStringLiteral("| %1 ").arg(last ? int(*last) : -1);
        if (const std::optional<AppliedPacket> &packet = latest[std::size_t(channel)])
            text += QStringLiteral("%1 %2 %3")
                        .arg(packet->received)
                        .arg(packet->shown)
                        .arg(double(packet->value));
    }
    text += decoder.scanState() == ChannelPacketParser::State::Idle ? QStringLiteral("idle")
                                                                    : QStringLiteral("busy");
    return text;
}

// The state after each number of packets in places, from a decoder fed the
// recording from its start: what every jump there must give.
std::map<quint64, QString> fromTheStart(const QByteArray &data, const SensorDecoder::Settings &settings,
                                        const std::vector<quint64> &places)
{
    SensorDecoder decoder;
    std::array<std::optional<AppliedPacket>, SensorReadings::Channels + 1> latest;
    std::map<quint64, QString> states;
    const std::unique_ptr<RecordingReader> reader = captureOf(data);
    RecordedPacket packet;
    for (quint64 applied = 0;; ++applied) {
        if (std::find(places.begin(), places.end(), applied) != places.end())
            states[applied] = describe(decoder, latest);
        if (reader->next(packet) != RecordingReader::Result::Packet)
            return states;
        decoder.feed(packet.bytes(), settings, [&](const AppliedPacket &a) { latest[a.channel] = a; });
    }
}

} // namespace

// A jump anywhere gives the state that playing from the start gives there,
// whatever the smoothing and trims, the checkpoints thinned out or not, and a
// window longer than the checkpoints keep.
class tst_RecordingIndex : public QObject
{
    Q_OBJECT

private slots:
    void jumpsAsPlayedFromTheStart_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("trimX");
        QTest::addColumn<int>("trimY");
        QTest::addColumn<int>("trimZ");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("maxCheckpoints");
        QTest::newRow("start settings") << 10 << 60 << 0 << -28 << 100 << int(RecordingIndex::MaxCheckpoints);
        QTest::newRow("the shortest window")
            << 2 << -100 << 100 << 100 << 100 << int(RecordingIndex::MaxCheckpoints);
        QTest::newRow("the longest window kept")
            << 100 << 0 << 0 << 0 << 100 << int(RecordingIndex::MaxCheckpoints);
        QTest::newRow("a window longer than kept")
            << 40 << 60 << 0 << -28 << 10 << int(RecordingIndex::MaxCheckpoints);
        QTest::newRow("checkpoints thinned out") << 10 << 60 << 0 << -28 << 100 << 3;
    }
    void jumpsAsPlayedFromTheStart()
    {
        QFETCH(int, window);
        QFETCH(int, trimX);
        QFETCH(int, trimY);
        QFETCH(int, trimZ);
        QFETCH(int, kept);
        QFETCH(int, maxCheckpoints);
        const QByteArray data = line(3000, 7);
        const std::shared_ptr<const RecordingIndex> index = indexOf(data, kept, std::size_t(maxCheckpoints));
        QVERIFY(index);
        QCOMPARE(index->packets(), quint64(3000));
        QVERIFY(index->checkpoints().size() <= std::size_t(maxCheckpoints));
        const SensorDecoder::Settings settings{window, trimX, trimY, trimZ};
        const std::vector<quint64> places{0, 1, 2, 255, 256, 257, 1499, 1500, 1700, 1950, 2999, 3000};
        std::map<quint64, QString> expected = fromTheStart(data, settings, places);
        const std::unique_ptr<RecordingReader> reader = captureOf(data);
        for (const quint64 place : places) {
            RecordingIndex::State state;
            QString error;
            QVERIFY(index->restoreAfter(place, settings, *reader, state, error));
            QCOMPARE(state.packets, place);
            QCOMPARE(describe(state.decoder, state.latest), expected[place]);
            // The reader stands before the next packet.
            RecordedPacket packet;
            QCOMPARE(reader->next(packet),
                     place < 3000 ? RecordingReader::Result::Packet : RecordingReader::Result::End);
        }
    }

    // A jump to a time applies every packet of that time and before, and has
    // read the first one after it.
    void jumpsToATime()
    {
        const QByteArray data = line(1000, 11);
        const std::shared_ptr<const RecordingIndex> index = indexOf(data, 100);
        const SensorDecoder::Settings settings{10, 60, 0, -28};
        std::map<quint64, QString> expected = fromTheStart(data, settings, {0, 1, 300, 301, 999, 1000});
        std::vector<qint64> times;
        const std::unique_ptr<RecordingReader> reader = captureOf(data);
        RecordedPacket packet;
        while (reader->next(packet) == RecordingReader::Result::Packet)
            times.push_back(packet.timeNs);
        for (const std::size_t k : {std::size_t(0), std::size_t(300), std::size_t(999)}) {
            for (const qint64 at : {times[k] - 1, times[k]}) {
                RecordingIndex::State state;
                QString error;
                QVERIFY(index->restoreAt(at, settings, *reader, state, error));
                const quint64 applied = at == times[k] ? k + 1 : k;
                QCOMPARE(state.packets, applied);
                QCOMPARE(describe(state.decoder, state.latest), expected[applied]);
                QCOMPARE(state.next.has_value(), applied < 1000);
                if (state.next)
                    QCOMPARE(state.next->timeNs, times[applied]);
            }
        }
        RecordingIndex::State before;
        QString error;
        QVERIFY(index->restoreAt(-1, settings, *reader, before, error));
        QCOMPARE(before.packets, quint64(0));
    }

    // The decoder's own worked values come out of a jump as out of the line.
    void workedValues()
    {
        const QByteArray data =
            bytes({255, 1, 200}) + QByteArray(300, '\0') + bytes({255, 3, 127, 255, 6, 254});
        const std::shared_ptr<const RecordingIndex> index = indexOf(data, 100);
        const std::unique_ptr<RecordingReader> reader = captureOf(data);
        RecordingIndex::State state;
        QString error;
        QVERIFY(index->restoreAfter(3, {10, 60, 0, -28}, *reader, state, error));
        QCOMPARE(state.latest[1]->shown, -214);
        QCOMPARE(state.latest[3]->shown, 2 * (12 - 127 - 28));
        QCOMPARE(state.latest[6]->value, 102.333336f);
        QVERIFY(!state.latest[2] && !state.latest[4] && !state.latest[5]);
        QCOMPARE(index->lengthNs(), CaptureReader::timeAt(309));
    }

    // However long the recording, the checkpoints stay within their bound.
    void memoryBounded()
    {
        const QByteArray data = line(20000, 3);
        const std::shared_ptr<const RecordingIndex> index = indexOf(data, 100, 16);
        QVERIFY(index->checkpoints().size() <= 16);
        QCOMPARE(index->spacing(), quint64(2048));
        QVERIFY(index->memoryBytes() < 16 * (sizeof(RecordingIndex::Checkpoint) + 200) * 2);
    }
};

QTEST_APPLESS_MAIN(tst_RecordingIndex)
#include "tst_recordingindex.moc"
