// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingsSender.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

namespace {

NetworkAddress address(const QString &text)
{
    const std::optional<NetworkAddress> parsed = NetworkAddress::parse(text);
    return parsed ? *parsed : NetworkAddress();
}

// A local UDP port no one listens on: bound for a moment to find it, then let go.
quint16 closedPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0))
        return 0;
    return probe.localPort();
}

} // namespace

class tst_ReadingsSender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A name that is not found is said within a second or two, whatever the
        // machine's resolver is like.
        qputenv("RES_OPTIONS", "timeout:1 attempts:1");
    }

    // Every packet once, in order, with the read-outs as they stand after it: to
    // a JSON receiver by address and another by name, and an OSC receiver.
    void everyPacketInOrder()
    {
        QUdpSocket json;
        QUdpSocket byName;
        QUdpSocket osc;
        QVERIFY(json.bind(QHostAddress::LocalHost, 0));
        QVERIFY(byName.bind(QHostAddress::LocalHost, 0));
        QVERIFY(osc.bind(QHostAddress::LocalHost, 0));
        ReadingsSender sender(1'000'000'000,
                              {std::nullopt, 7, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        QSignalSpy unreachable(&sender, &ReadingsSender::destinationUnreachable);
        QVERIFY(sender.addDestination(address(QStringLiteral("udp://127.0.0.1:%1").arg(json.localPort()))));
        QVERIFY(sender.addDestination(address(QStringLiteral("udp://localhost:%1").arg(byName.localPort()))));
        QVERIFY(sender.addDestination(address(QStringLiteral("osc://127.0.0.1:%1").arg(osc.localPort()))));
        QVERIFY(!sender.addDestination(address(QStringLiteral("tcp://127.0.0.1:%1").arg(json.localPort()))));
        QCOMPARE(sender.destinations().size(), std::size_t(3));
        QTRY_VERIFY(sender.destinations()[1]->resolved());

        // In reads of a few packets, as the link applies them; each receiver takes
        // what came before its buffer could fill, as a program reading them would.
        constexpr int Packets = 300;
        QList<QJsonObject> received;
        QList<QJsonObject> receivedByName;
        int bundles = 0;
        const auto receive = [&] {
            while (json.hasPendingDatagrams())
                received.append(QJsonDocument::fromJson(json.receiveDatagram().data()).object());
            while (byName.hasPendingDatagrams())
                receivedByName.append(QJsonDocument::fromJson(byName.receiveDatagram().data()).object());
            while (osc.hasPendingDatagrams())
                bundles += osc.receiveDatagram().data().startsWith("#bundle") ? 1 : 0;
            return received.size() >= Packets && receivedByName.size() >= Packets && bundles >= Packets;
        };
        for (int i = 0; i < Packets; ++i) {
            sender.send(1'000'000'000 + qint64(i) * 3'125'000, 1 + i % 6, quint8(i % 255), -i);
            if (i % 5 == 4)
                QVERIFY(QTest::qWaitFor([&] { return receive() || received.size() > i; }, 5000));
        }
        QVERIFY(QTest::qWaitFor(receive, 5000));
        QCOMPARE(received.size(), Packets);
        QCOMPARE(receivedByName, received);
        QCOMPARE(bundles, Packets);
        for (int i = 0; i < Packets; ++i) {
            const QJsonObject &object = received.at(i);
            QCOMPARE(object.value("channel").toInt(), 1 + i % 6);
            QCOMPARE(object.value("received").toInt(), i % 255);
            // 3.125 ms apart from the start, to the microsecond.
            QCOMPARE(qRound64(object.value("seconds").toDouble() * 1e6), qint64(i) * 3125);
        }
        // Channel 2 was shown before the first packet; X only from its own.
        QCOMPARE(received.first().value("Y").toInt(), 7);
        QVERIFY(received.first().contains("X"));
        QVERIFY(!received.first().contains("Z"));
        QCOMPARE(received.last().keys().size(), 10);
        QCOMPARE(received.last().value("Far").toInt(), -299);
        QCOMPARE(unreachable.size(), 0);
        QCOMPARE(sender.destinations()[0]->sent(), quint64(Packets));
    }

    // A destination that is gone (the system answers with ICMP port
    // unreachable) is said once and sent to on; so is a name that is not found.
    void unreachableSaidOnce_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("says");
        QTest::newRow("no one listens")
            << QStringLiteral("udp://127.0.0.1:%1").arg(closedPort()) << "refused";
        QTest::newRow("OSC, no one listens")
            << QStringLiteral("osc://127.0.0.1:%1").arg(closedPort()) << "refused";
        QTest::newRow("a name that is not found")
            << QStringLiteral("udp://nosuchhost.invalid:9870") << "nosuchhost.invalid is not found";
    }
    void unreachableSaidOnce()
    {
        QFETCH(QString, destination);
        QFETCH(QString, says);
        ReadingsSender sender(0);
        QSignalSpy unreachable(&sender, &ReadingsSender::destinationUnreachable);
        QVERIFY(sender.addDestination(address(destination)));
        // Sent as the link would: a packet at a time, the event loop between them.
        for (int i = 0; i < 20; ++i) {
            sender.send(qint64(i) * 1'000'000, 1, 127, 0);
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(unreachable.size(), 1, 15000);
        QCOMPARE(unreachable.first().at(0).toString(), destination);
        QVERIFY2(unreachable.first().at(1).toString().contains(says, Qt::CaseInsensitive),
                 qPrintable(unreachable.first().at(1).toString()));
        for (int i = 20; i < 40; ++i) {
            sender.send(qint64(i) * 1'000'000, 1, 127, 0);
            QTest::qWait(20);
        }
        QCOMPARE(unreachable.size(), 1);
        const UdpDestination &gone = *sender.destinations().front();
        QCOMPARE(gone.sent() + gone.dropped(), quint64(40));
    }
};

QTEST_GUILESS_MAIN(tst_ReadingsSender)
#include "tst_readingssender.moc"
