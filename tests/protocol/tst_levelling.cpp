// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "Levelling.h"

#include <QTest>

Q_DECLARE_METATYPE(SensorDecoder::Settings)

namespace {

using Triple = QList<int>; // channels 1, 2, 3

SensorDecoder decoded(const QByteArray &stream, const SensorDecoder::Settings &settings)
{
    SensorDecoder decoder;
    SensorReadings readings;
    decoder.feed(stream, settings, readings);
    return decoder;
}

QByteArray repeated(const QByteArray &packet, int times)
{
    return packet.repeated(times);
}

} // namespace

class tst_Levelling : public QObject
{
    Q_OBJECT

private slots:
    void trimsForAStream_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("fedLength");   // N while the stream came
        QTest::addColumn<int>("levelLength"); // N when levelling
        QTest::addColumn<Triple>("trims");    // before levelling
        QTest::addColumn<Triple>("expected");
        QTest::addColumn<Triple>("angleLeft");

        QTest::newRow("all three, channel 3 stops at 100")
            << bytes({255, 1,   120, 255, 1,   130, 255, 1,   140, 255, 1,   150, 255, 2,
                      200, 255, 3,   10,  255, 3,   10,  255, 3,   10,  255, 3,   10})
            << 4 << 4 << Triple{60, 0, -28} << Triple{52, -73, 100} << Triple{0, 0, -34};
        QTest::newRow("channel 2 stops at -100, the others keep their trims")
            << bytes({255, 2, 254}) << 10 << 10 << Triple{60, 5, -28} << Triple{60, -100, -28}
            << Triple{0, 27, 0};
        QTest::newRow("channel 1 at rest at the start trims")
            << repeated(bytes({255, 1, 127}), 10) << 10 << 10 << Triple{13, 0, -28} << Triple{60, 0, -28}
            << Triple{0, 0, 0};
        QTest::newRow("channel 1 at 0 stops at 100")
            << repeated(bytes({255, 1, 0}), 4) << 4 << 4 << Triple{60, 0, -28} << Triple{100, 0, -28}
            << Triple{-174, 0, 0};
        QTest::newRow("channel 3 at its top")
            << repeated(bytes({255, 3, 254}), 2) << 2 << 2 << Triple{60, 0, -28} << Triple{60, 0, -100}
            << Triple{0, 0, 54};
        // The window still holds the zeros it started with.
        QTest::newRow("one packet after start, N 10")
            << bytes({255, 1, 200}) << 10 << 10 << Triple{60, 0, -28} << Triple{100, 0, -28}
            << Triple{-134, 0, 0};
        // After N is lowered the window is the oldest entries of the longer one.
        QTest::newRow("N lowered since") << bytes({255, 1, 100, 255, 1, 100, 255, 1, 200, 255, 1, 200}) << 4
                                         << 2 << Triple{60, 0, -28} << Triple{87, 0, -28} << Triple{0, 0, 0};
        QTest::newRow("N as it was") << bytes({255, 1, 100, 255, 1, 100, 255, 1, 200, 255, 1, 200}) << 4 << 4
                                     << Triple{60, 0, -28} << Triple{37, 0, -28} << Triple{0, 0, 0};
        QTest::newRow("nothing received") << bytes({17, 255, 7, 3, 255, 4, 200}) << 10 << 10
                                          << Triple{-3, 4, 99} << Triple{-3, 4, 99} << Triple{0, 0, 0};
    }
    void trimsForAStream()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, fedLength);
        QFETCH(int, levelLength);
        QFETCH(Triple, trims);
        QFETCH(Triple, expected);
        QFETCH(Triple, angleLeft);

        const SensorDecoder decoder = decoded(stream, {fedLength, trims[0], trims[1], trims[2]});
        const SensorDecoder::Settings now{levelLength, trims[0], trims[1], trims[2]};
        const Levelling::Result result = Levelling::level(decoder, now);
        for (int c = 1; c <= 3; ++c) {
            const Levelling::Channel &channel = result[std::size_t(c)];
            QCOMPARE(channel.trim, expected[c - 1]);
            QCOMPARE(channel.angleLeft, angleLeft[c - 1]);
            QCOMPARE(channel.levelled(), angleLeft[c - 1] == 0);
            QCOMPARE(channel.received, decoder.lastValue(c).has_value());
        }
        const SensorDecoder::Settings after = Levelling::applied(result, now);
        QCOMPARE(after.windowLength, levelLength);
        QCOMPARE(after.trimX, expected[0]);
        QCOMPARE(after.trimY, expected[1]);
        QCOMPARE(after.trimZ, expected[2]);
    }

    // A steady sensor levelled: its next packets, with the new trims, give 0.
    void nextPacketsShowItLevel()
    {
        const SensorDecoder::Settings start{4, 60, 0, -28};
        const QByteArray steady = bytes({255, 1, 135, 255, 2, 200, 255, 3, 90});
        SensorDecoder decoder = decoded(repeated(steady, 4), start);
        const Levelling::Result result = Levelling::level(decoder, start);
        QCOMPARE(result[1].trim, 52);
        QCOMPARE(result[2].trim, -73);
        QCOMPARE(result[3].trim, 37);

        SensorReadings readings;
        decoder.feed(steady, Levelling::applied(result, start), readings);
        QCOMPARE(readings.appliedMask, quint8(0b1110));
        QCOMPARE(readings.value[1], 0.0f); // AngleX
        QCOMPARE(readings.value[2], 0.0f); // AngleZ
        QCOMPARE(readings.value[3], 0.0f); // AngleY
        QCOMPARE(readings.caption[1], 0);
        QCOMPARE(readings.caption[3], 0);
    }

    // Channels 1, 2 and 3 derived again from the averages as they stand with new
    // trims (what "Level here" shows before the next packet): channel, value
    // received last, angle and read-out number, for each channel that has come.
    void reappliedTrims_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("fedLength");
        QTest::addColumn<QList<int>>("settings"); // N, then the trims of channels 1, 2, 3
        QTest::addColumn<QList<QList<int>>>("expected");

        const QByteArray steady = bytes({255, 1, 135, 255, 2, 200, 255, 3, 90});
        QTest::newRow("levelled") << repeated(steady, 4) << 4 << QList<int>{4, 52, -73, 37}
                                  << QList<QList<int>>{{1, 135, 0, 0}, {2, 200, 0, 200}, {3, 90, 0, 0}};
        QTest::newRow("trims at the ends of their range")
            << repeated(bytes({255, 1, 0, 255, 2, 254, 255, 3, 10}), 4) << 4 << QList<int>{4, 100, -100, 100}
            << QList<QList<int>>{{1, 0, -174, -174}, {2, 254, 27, 254}, {3, 10, -34, -34}};
        QTest::newRow("only channel 2 has come") << bytes({255, 2, 100}) << 10 << QList<int>{10, 60, -10, -28}
                                                 << QList<QList<int>>{{2, 100, -37, 100}};
        // The oldest two of the four, as the next packet would average them.
        QTest::newRow("N lowered since") << bytes({255, 1, 100, 255, 1, 100, 255, 1, 200, 255, 1, 200}) << 4
                                         << QList<int>{2, 87, 0, -28} << QList<QList<int>>{{1, 200, 0, 0}};
        QTest::newRow("N beyond its range, clamped")
            << repeated(bytes({255, 3, 50}), 2) << 2 << QList<int>{1, 60, 0, 5}
            << QList<QList<int>>{{3, 50, -144, -144}};
        QTest::newRow("nothing received")
            << bytes({17, 255, 7, 3, 255, 4, 200}) << 10 << QList<int>{10, 0, 0, 0} << QList<QList<int>>{};
    }
    void reappliedTrims()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, fedLength);
        QFETCH(QList<int>, settings);
        QFETCH(QList<QList<int>>, expected);

        SensorDecoder decoder = decoded(stream, {fedLength, 60, 0, -28});
        const quint64 packets = decoder.packets();
        const SensorDecoder::Settings now{settings[0], settings[1], settings[2], settings[3]};
        QList<QList<int>> got;
        decoder.reapplyTrims(now, [&](const AppliedPacket &p) {
            got.append({p.channel, p.received, int(p.value), p.shown});
            QCOMPARE(p.value, float(int(p.value)));
        });
        QCOMPARE(got, expected);
        QCOMPARE(decoder.packets(), packets);

        // Nothing was added to the averages: the same again gives the same.
        QList<QList<int>> again;
        decoder.reapplyTrims(now, [&](const AppliedPacket &p) {
            again.append({p.channel, p.received, int(p.value), p.shown});
        });
        QCOMPARE(again, expected);
    }

    // The last value of each channel, kept per channel, and none before the first.
    void lastValues()
    {
        SensorDecoder decoder;
        for (int c = 0; c <= 7; ++c)
            QVERIFY(!decoder.lastValue(c));
        SensorReadings readings;
        decoder.feed(bytes({255, 2, 7, 255, 5, 0, 255, 2, 9, 255, 7, 1}), {10, 0, 0, 0}, readings);
        QCOMPARE(decoder.lastValue(2), std::optional<quint8>(9));
        QCOMPARE(decoder.lastValue(5), std::optional<quint8>(0));
        QVERIFY(!decoder.lastValue(1));
        QVERIFY(!decoder.lastValue(7));
    }
};

QTEST_APPLESS_MAIN(tst_Levelling)
#include "tst_levelling.moc"
