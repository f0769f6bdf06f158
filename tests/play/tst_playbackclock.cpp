// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaybackClock.h"

#include <QTest>

// The recording's time against the steady clock: held, running at each speed,
// moved, and when a running clock reaches a place.
class tst_PlaybackClock : public QObject
{
    Q_OBJECT

private slots:
    void heldUntilStarted()
    {
        PlaybackClock clock;
        QVERIFY(!clock.running());
        QCOMPARE(clock.position(5'000'000'000), qint64(0));
        clock.setPosition(2'000'000'000, 5'000'000'000);
        QCOMPARE(clock.position(9'000'000'000), qint64(2'000'000'000));
        // A held clock reaches nothing: whatever is asked for is due now.
        QCOMPARE(clock.steadyTimeOf(3'000'000'000, 9'000'000'000), qint64(9'000'000'000));
    }

    void runsAtItsSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>(
            "after"); // the recording's time 2 s of the steady clock after starting at 10 s
        QTest::addColumn<qint64>("reachesAt"); // when the recording's 12 s comes
        QTest::newRow("x0.25") << 0.25 << qint64(10'500'000'000) << qint64(108'000'000'000);
        QTest::newRow("x0.5") << 0.5 << qint64(11'000'000'000) << qint64(104'000'000'000);
        QTest::newRow("x1") << 1.0 << qint64(12'000'000'000) << qint64(102'000'000'000);
        QTest::newRow("x2") << 2.0 << qint64(14'000'000'000) << qint64(101'000'000'000);
        QTest::newRow("x4") << 4.0 << qint64(18'000'000'000) << qint64(100'500'000'000);
        QTest::newRow("x8") << 8.0 << qint64(26'000'000'000) << qint64(100'250'000'000);
    }
    void runsAtItsSpeed()
    {
        QFETCH(double, speed);
        QFETCH(qint64, after);
        QFETCH(qint64, reachesAt);
        PlaybackClock clock;
        clock.setPosition(10'000'000'000, 0);
        clock.setSpeed(speed, 0);
        clock.start(100'000'000'000);
        QCOMPARE(clock.position(102'000'000'000), after);
        QCOMPARE(clock.steadyTimeOf(12'000'000'000, 100'000'000'000), reachesAt);
        clock.stop(102'000'000'000);
        QCOMPARE(clock.position(500'000'000'000), after);
    }

    // A new speed counts from when it is set; what went before stays.
    void speedChangesOnTheWay()
    {
        PlaybackClock clock;
        clock.start(0);
        clock.setSpeed(4.0, 1'000'000'000);
        QCOMPARE(clock.position(2'000'000'000), qint64(5'000'000'000));
        clock.setSpeed(0.25, 2'000'000'000);
        QCOMPARE(clock.position(6'000'000'000), qint64(6'000'000'000));
        clock.setSpeed(0.0, 6'000'000'000);
        QCOMPARE(clock.speed(), 0.25);
        clock.setPosition(1'000'000'000, 6'000'000'000);
        QCOMPARE(clock.position(10'000'000'000), qint64(2'000'000'000));
    }
};

QTEST_APPLESS_MAIN(tst_PlaybackClock)
#include "tst_playbackclock.moc"
