// SPDX-License-Identifier: GPL-3.0-or-later
#include "OscBundle.h"

#include <QTest>

class tst_OscBundle : public QObject
{
    Q_OBJECT

private slots:
    // NTP's seconds since 1900 above, the fraction of a second in 2^-32 below.
    void timeTag_data()
    {
        QTest::addColumn<qint64>("utcMicroseconds");
        QTest::addColumn<quint64>("tag");
        QTest::newRow("1970") << qint64(0) << Q_UINT64_C(0x83aa7e8000000000);
        QTest::newRow("half a second later") << qint64(1'500'000) << Q_UINT64_C(0x83aa7e8180000000);
        QTest::newRow("a quarter") << qint64(250'000) << Q_UINT64_C(0x83aa7e8040000000);
        QTest::newRow("one microsecond, rounded down") << qint64(1) << Q_UINT64_C(0x83aa7e80000010c6);
        QTest::newRow("November 2023") << qint64(1'700'000'000'000'000) << Q_UINT64_C(0xe8fe6f8000000000);
        QTest::newRow("before 1970: held there") << qint64(-5) << Q_UINT64_C(0x83aa7e8000000000);
    }
    void timeTag()
    {
        QFETCH(qint64, utcMicroseconds);
        QFETCH(quint64, tag);
        QCOMPARE(OscBundle::timeTag(utcMicroseconds), tag);
    }

    // A reading of channel 4 with X, Y and Vert shown: written out byte by byte
    // from the OSC 1.0 specification, strings padded to 4 bytes, big-endian.
    void reading()
    {
        SentReading reading;
        reading.utcMicroseconds = 1'700'000'000'500'000;
        reading.sinceStartMicroseconds = 1'345'733;
        reading.channel = 4;
        reading.received = 137;
        reading.shown = {-228, 162, std::nullopt, 137, std::nullopt, std::nullopt};
        QByteArray out;
        OscBundle::appendReading(out, reading);
        const QByteArray expected = QByteArray::fromHex(
            // "#bundle", time tag
            "2362756e646c6500e8fe6f8080000000"
            // 20 bytes: "/attitude/X", ",f", -228.0
            "000000142f61747469747564652f58002c660000c3640000"
            // 20 bytes: "/attitude/Y", ",f", 162.0
            "000000142f61747469747564652f59002c66000043220000"
            // 24 bytes: "/attitude/Vert", ",f", 137.0
            "000000182f61747469747564652f5665727400002c66000043090000"
            // 32 bytes: "/attitude/packet", ",ii", 4, 137
            "000000202f61747469747564652f7061636b6574000000002c696900000000040000"
            "0089"
            // 32 bytes: "/attitude/seconds", ",d", 1.345733
            "000000202f61747469747564652f7365636f6e64730000002c6400003ff5881f53825e14");
        QCOMPARE(out.toHex(), expected.toHex());
    }
};

QTEST_GUILESS_MAIN(tst_OscBundle)
#include "tst_oscbundle.moc"
