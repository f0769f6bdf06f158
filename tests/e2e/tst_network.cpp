// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndToEnd.h"
#include "PtyPeer.h"
#include "Ser2Net.h"

#include "SensorLink.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(Ser2Net::Protocol)

// The sensor on the network, end to end: ser2net, as users run it beside the
// sensor, serving a pseudo-terminal of the test's (the simulator's, or one the
// test plays) over raw TCP and over Telnet with RFC 2217, and the tool's link
// on its address.
class tst_Network : public EndToEndTest
{
    Q_OBJECT

    static void bothProtocols()
    {
        QTest::addColumn<Ser2Net::Protocol>("protocol");
        QTest::newRow("tcp://") << Ser2Net::Protocol::Raw;
        QTest::newRow("rfc2217://") << Ser2Net::Protocol::Rfc2217;
    }

    // Opens link, which opens in the background, and waits until it has.
    static bool openInBackground(SensorLink &link)
    {
        QSignalSpy opened(&link, &SensorLink::opened);
        return !link.open().failed() && link.isOpening() && opened.wait(Timeout) && link.isOpen();
    }
    // ... and until ser2net has opened the test's pseudo-terminal, which over
    // raw TCP it does only after the connection is made: bytes written before
    // would wait for no one.
    static bool openThrough(SensorLink &link, const PtyPeer &pty)
    {
        return openInBackground(link) && QTest::qWaitFor([&] { return pty.isRaw(); }, Timeout);
    }

private slots:
    void initTestCase()
    {
        if (Ser2Net::program().isEmpty())
            QSKIP("ser2net is not installed (scripts/deps installs it)");
    }

    // The simulated sensor behind ser2net: every packet it sent shows, as a
    // decoder fed its bytes in one piece shows them, and commands reach it.
    void simulatorThroughSer2Net_data() { bothProtocols(); }
    void simulatorThroughSer2Net()
    {
        QFETCH(Ser2Net::Protocol, protocol);
        Simulator sim(*m_dir);
        QVERIFY(sim.start({"--seed", "11", "--count", "640"}));
        Ser2Net server(sim.path(), protocol);
        QVERIFY2(server.start(), server.output().constData());
        SensorLink link(server.url());
        averageOver100(link);
        const LinkWatch watch(link);
        QVERIFY(openInBackground(link));
        QTRY_VERIFY_WITH_TIMEOUT(sim.sendingEnded(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(link.decoder().packets(), quint64(640), Timeout);
        const Expected expected(sim.recorded(), link.settings());
        QCOMPARE(watch.captions(), expected.shown.captions);
        QVERIFY(sameHistories(link.decoder(), expected.decoder));

        QVERIFY(!link.sendPacket(4, 200).failed());
        QVERIFY(!link.sendPacket(6, 255).failed());
        QTRY_VERIFY_WITH_TIMEOUT(sim.commands().contains("channel 6 value 254"), Timeout);
        QVERIFY(sim.commands().contains("channel 4 value 200"));
        QVERIFY(watch.losses().isEmpty());
        QVERIFY(m_errors.isEmpty());
    }

    // A data byte 255 crosses once each way, whatever Telnet makes of it on the
    // wire: the markers of packets in, a raw 255 and a command out.
    void byte255BothWays_data() { bothProtocols(); }
    void byte255BothWays()
    {
        QFETCH(Ser2Net::Protocol, protocol);
        PtyPeer pty;
        QVERIFY(pty.isValid());
        Ser2Net server(pty.slavePath(), protocol);
        QVERIFY2(server.start(), server.output().constData());
        SensorLink link(server.url());
        const LinkWatch watch(link);
        QVERIFY(openThrough(link, pty));
        pty.startReading();
        QVERIFY(pty.send(QByteArray::fromHex("ff047fff05feff0601")));
        QTRY_COMPARE_WITH_TIMEOUT(link.decoder().packets(), quint64(3), Timeout);
        QCOMPARE(watch.captions()[4], "Vert: 127");
        QCOMPARE(watch.captions()[5], "Centr: 254");
        QCOMPARE(watch.captions()[6], "Far: 1");
        QVERIFY(!link.sendByte(char(0xff)).failed());
        QVERIFY(!link.sendPacket(4, 200).failed());
        QTRY_COMPARE_WITH_TIMEOUT(pty.received().toHex(), QByteArray("ffff04c8"), Timeout);
    }

    // ser2net stopped while the link reads, and started again: the loss is
    // said once, the link tries again by itself and is back, and what comes
    // then shows.
    void serverStoppedAndStarted_data() { bothProtocols(); }
    void serverStoppedAndStarted()
    {
        QFETCH(Ser2Net::Protocol, protocol);
        PtyPeer pty;
        QVERIFY(pty.isValid());
        Ser2Net server(pty.slavePath(), protocol);
        QVERIFY2(server.start(), server.output().constData());
        SensorLink link(server.url());
        const LinkWatch watch(link);
        QSignalSpy back(&link, &SensorLink::linkBack);
        QVERIFY(openThrough(link, pty));
        QVERIFY(pty.send(QByteArray::fromHex("ff0410")));
        QTRY_COMPARE_WITH_TIMEOUT(watch.captions()[4], "Vert: 16", Timeout);

        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(watch.losses(), QStringList{"Ошибка чтения из порта"}, Timeout);
        QVERIFY(link.waitingForPort());
        QVERIFY(server.start());
        QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, Timeout);
        QVERIFY(link.isOpen());
        // The pseudo-terminal kept its settings while ser2net was gone, so that
        // nothing tells when ser2net has it open again: the sensor sends on until
        // its packet shows, as a sensor does.
        QTRY_VERIFY_WITH_TIMEOUT(pty.send(QByteArray::fromHex("ff0420")) && watch.captions()[4] == "Vert: 32",
                                 Timeout);
        QCOMPARE(watch.losses().size(), 1);
    }
};

QTEST_MAIN(tst_Network)
#include "tst_network.moc"
