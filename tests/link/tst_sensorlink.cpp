// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bytes.h"
#include "LinkPort.h"
#include "PtyPeer.h"
#include "SensorLink.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

namespace {

qint64 steadyNow()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// One applied packet as the tables below write it.
struct Packet
{
    int channel;
    int received;
    qint32 shown;
    float value;

    friend bool operator==(const Packet &a, const Packet &b)
    {
        // The value as a double: the float comparison would let a neighbouring float pass.
        return a.channel == b.channel && a.received == b.received && a.shown == b.shown &&
               double(a.value) == double(b.value);
    }
};

char *toString(const Packet &p)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3, %4)")
                               .arg(p.channel)
                               .arg(p.received)
                               .arg(p.shown)
                               .arg(double(p.value), 0, 'g', 9));
}

} // namespace

Q_DECLARE_METATYPE(Packet)

// The link alone, without a window: the port on a pseudo-terminal made for each
// test, what it reports of the sensor's packets, its commands, and its waiting
// for a port that went away.
class tst_SensorLink : public QObject
{
    Q_OBJECT

    std::unique_ptr<PtyPeer> m_device;
    std::unique_ptr<SensorLink> m_link;
    std::vector<SensorLink::Batch> m_batches;

    // Every packet of every batch so far, in order.
    std::vector<Packet> applied() const
    {
        std::vector<Packet> all;
        for (const SensorLink::Batch &batch : m_batches)
            for (const AppliedPacket &p : batch.packets)
                all.push_back({p.channel, p.received, p.shown, p.value});
        return all;
    }
    std::size_t appliedCount() const { return applied().size(); }

    // Sends data and waits until the link has taken at least one event's worth.
    bool sendAndWaitForEvent(const QByteArray &data)
    {
        QSignalSpy events(serialPortOf(*m_link), &SerialPort::received);
        return m_device->send(data) && events.wait(5000);
    }

private slots:
    void init()
    {
        m_batches.clear();
        m_device = std::make_unique<PtyPeer>();
        QVERIFY(m_device->isValid());
        m_link = std::make_unique<SensorLink>(m_device->slavePath());
        // The trims and length as the window's panel starts with them.
        m_link->setWindowLength(10);
        m_link->setTrimX(60);
        m_link->setTrimY(0);
        m_link->setTrimZ(-28);
        connect(m_link.get(), &SensorLink::readingsApplied, this,
                [this](const SensorLink::Batch &batch) { m_batches.push_back(batch); });
        QVERIFY(!m_link->open().failed());
    }
    void cleanup()
    {
        m_link.reset();
        m_device.reset();
    }

    // Every packet applied, in the order received, with the number its read-out
    // shows and the value its field gets; noise and channels that do not exist
    // apply nothing.
    void everyPacketInOrder_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QList<Packet>>("expected");
        QTest::newRow("one packet") << bytes({255, 4, 137}) << QList<Packet>{{4, 137, 137, 1.0f}};
        // Channel 1 from a fresh history: a = 100 / 10, x = 10 - 277 + 60.
        QTest::newRow("several in one write, noise and a channel that is none")
            << bytes({255, 1, 100, 255, 4, 50, 17, 255, 9, 3, 255, 6, 0, 255, 2, 0, 255, 3, 254})
            << QList<Packet>{{1, 100, -234, -234.0f},
                             {4, 50, 50, -7.7f},
                             {6, 0, 0, 17.666666f},
                             {2, 0, 0, -127.0f},
                             {3, 254, -260, -260.0f}};
        QTest::newRow("the same channel twice: both, in order")
            << bytes({255, 5, 0, 255, 5, 254}) << QList<Packet>{{5, 0, 0, -12.7f}, {5, 254, 254, 12.7f}};
    }
    void everyPacketInOrder()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QList<Packet>, expected);
        QVERIFY(m_device->send(sent));
        QTRY_COMPARE(appliedCount(), std::size_t(expected.size()));
        const std::vector<Packet> all = applied();
        QCOMPARE(QList<Packet>(all.begin(), all.end()), expected);
    }

    // A packet cut across events is applied once, with its own value, when its
    // last byte comes: with a history of 127s, 200 shows as X 14.
    void aPacketSplitAcrossEvents_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::newRow("after marker") << QList<QByteArray>{bytes({255}), bytes({1, 200})};
        QTest::newRow("after channel") << QList<QByteArray>{bytes({255, 1}), bytes({200})};
        QTest::newRow("after each byte") << QList<QByteArray>{bytes({255}), bytes({1}), bytes({200})};
    }
    void aPacketSplitAcrossEvents()
    {
        QFETCH(QList<QByteArray>, pieces);
        QVERIFY(m_device->send(bytes({255, 1, 127}).repeated(10)));
        QTRY_COMPARE(appliedCount(), std::size_t(10));
        for (const QByteArray &piece : pieces.mid(0, pieces.size() - 1)) {
            QVERIFY(sendAndWaitForEvent(piece));
            QCOMPARE(appliedCount(), std::size_t(10));
        }
        QVERIFY(m_device->send(pieces.last()));
        QTRY_COMPARE(appliedCount(), std::size_t(11));
        QCOMPARE(applied().back(), (Packet{1, 200, 14, 14.0f}));
    }

    // One batch for each received-data event, packets or not, stamped with the
    // steady clock between the bytes' sending and the batch's arrival, in order.
    void aBatchForEveryEvent()
    {
        QSignalSpy events(serialPortOf(*m_link), &SerialPort::received);
        const qint64 before = steadyNow();
        QVERIFY(sendAndWaitForEvent(bytes({1, 2, 3, 255, 9, 4})));
        QVERIFY(sendAndWaitForEvent(bytes({255, 4, 0, 255, 4, 254})));
        QTRY_COMPARE(appliedCount(), std::size_t(2));
        const qint64 after = steadyNow();
        QCOMPARE(int(m_batches.size()), events.count());
        QVERIFY(m_batches.front().packets.empty());
        qint64 previous = before;
        for (const SensorLink::Batch &batch : m_batches) {
            QVERIFY(batch.appliedAt >= previous);
            previous = batch.appliedAt;
        }
        QVERIFY(previous <= after);
    }

    // The settings given through the slots hold from the next event on.
    void settingsHoldFromTheNextEvent()
    {
        m_link->setWindowLength(2);
        m_link->setTrimY(-100);
        QVERIFY(m_device->send(bytes({255, 1, 100, 255, 1, 201, 255, 2, 0})));
        QTRY_COMPARE(appliedCount(), std::size_t(3));
        // (100 + 201) / 2 = 150: x = 150 - 277 + 60.
        QCOMPARE(applied()[1], (Packet{1, 201, 46, 46.0f}));
        QCOMPARE(applied()[2], (Packet{2, 0, 0, -227.0f}));
        QCOMPARE(m_link->settings().windowLength, 2);
    }

    // Commands reach the device as they are given; the value 255 goes out as 254.
    void commands()
    {
        m_device->startReading();
        QVERIFY(!m_link->sendPacket(4, 200).failed());
        QVERIFY(!m_link->sendPacket(255, 255).failed());
        QVERIFY(!m_link->sendByte(char(255)).failed());
        QTRY_COMPARE(m_device->received(), bytes({255, 4, 200, 255, 255, 254, 255}));
    }

    // Without an open port, packets go nowhere without a word, and the lines
    // give the port's failure.
    void commandsWithoutAPort()
    {
        QTemporaryDir dir;
        SensorLink link(dir.filePath("no-such-port"));
        QSignalSpy cts(&link, &SensorLink::ctsChanged);
        QVERIFY(!link.sendPacket(1, 10).failed());
        QVERIFY(!link.sendByte('x').failed());
        QCOMPARE(link.setRts(true).message(), "Ошибка функции EscapeCommFunction");
        QCOMPARE(link.setDtr(false).message(), "Ошибка функции EscapeCommFunction");
        QCOMPARE(link.readLines().message(), "Ошибка функции GetCommModemStatus");
        QCOMPARE(cts.count(), 0);
        QVERIFY(!link.waitingForPort());
    }

    // Lost and back under the same name: lost once, waited for, opened again by
    // itself; the packet the loss cut is not finished by the new line's bytes,
    // and the averages go on from where they were.
    void aLostPortOpensAgainByItself()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("sensor");
        auto peer = std::make_unique<PtyPeer>();
        QVERIFY(peer->isValid() && QFile::link(peer->slavePath(), name));
        SensorLink link(name);
        link.setWindowLength(100);
        QSignalSpy lost(&link, &SensorLink::linkLost);
        QSignalSpy back(&link, &SensorLink::linkBack);
        QVERIFY(!link.open().failed());
        QVERIFY(peer->send(bytes({255, 1, 200, 255, 4, 140, 255, 5})));
        QTRY_COMPARE(link.decoder().scanState(), SensorDecoder::ScanState::GotChannel);

        QVERIFY(QFile::remove(name));
        peer.reset();
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(lost.at(0).at(0).value<PortError>().message(), "Ошибка чтения из порта");
        QVERIFY(!link.isOpen());
        QVERIFY(link.waitingForPort());

        peer = std::make_unique<PtyPeer>();
        QVERIFY(peer->isValid() && QFile::link(peer->slavePath(), name));
        QTRY_VERIFY(link.isOpen());
        QCOMPARE(back.count(), 1);
        QVERIFY(!link.waitingForPort());
        // 16 would have finished the cut packet as channel 5's value.
        QVERIFY(peer->send(bytes({16, 255, 1, 100})));
        QTRY_COMPARE(link.decoder().packets(), quint64(3));
        QCOMPARE(link.decoder().historyX().entry(99), 200);
        QCOMPARE(link.decoder().historyX().entry(100), 100);
        QCOMPARE(lost.count(), 1);
    }

    // Back, but held by another program: said once, waited for on, and opened
    // once it is free and something changes there.
    void aPortBackButHeldIsSaidOnce()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("sensor");
        PtyPeer peer;
        QVERIFY(peer.isValid());
        SensorLink link(name);
        QList<PortError::Kind> unavailable;
        connect(&link, &SensorLink::stillUnavailable, this,
                [&unavailable](const PortError &failure) { unavailable.append(failure.kind()); });
        QCOMPARE(link.open().message(), "Попытка открыть несуществующий COM-порт");
        QVERIFY(link.waitingForPort());

        // The other program takes it by the same name as it appears, before this
        // link hears of it.
        QVERIFY(QFile::link(peer.slavePath(), name));
        auto holder = std::make_unique<SensorLink>(name);
        QVERIFY(!holder->open().failed());
        QTRY_COMPARE(unavailable, QList<PortError::Kind>{PortError::Kind::Busy});
        QVERIFY(link.waitingForPort());
        QVERIFY(!link.isOpen());
        // Said once: more changes there, the port still held, say nothing more.
        QFile other(dir.filePath("other"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QVERIFY(QFile::rename(dir.filePath("other"), dir.filePath("other.moved")));
        QVERIFY(!QTest::qWaitFor([&] { return unavailable.size() > 1; }, 300));

        // Free again: the next change there opens it.
        holder.reset();
        QSignalSpy back(&link, &SensorLink::linkBack);
        QVERIFY(QFile::remove(dir.filePath("other.moved")));
        QTRY_VERIFY(link.isOpen());
        QCOMPARE(back.count(), 1);
        QCOMPARE(unavailable.size(), 1);
    }

    // A pseudo-terminal's own name is never waited for: the next program that
    // asks for a terminal gets it.
    void aPseudoTerminalIsNotWaitedFor()
    {
        QSignalSpy lost(m_link.get(), &SensorLink::linkLost);
        m_device->hangUp();
        QTRY_COMPARE(lost.count(), 1);
        QVERIFY(!m_link->waitingForPort());
        QTemporaryDir dir;
        SensorLink missing(dir.filePath("no-such-port"));
        QCOMPARE(missing.open().message(), "Попытка открыть несуществующий COM-порт");
        QVERIFY(missing.waitingForPort());
    }

    // A link that goes while it waits ends the wait: what comes later finds no one.
    void goingWhileWaiting()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("sensor");
        auto link = std::make_unique<SensorLink>(name);
        QCOMPARE(link->open().message(), "Попытка открыть несуществующий COM-порт");
        QVERIFY(link->waitingForPort());
        link.reset();
        PtyPeer peer;
        QVERIFY(peer.isValid() && QFile::link(peer.slavePath(), name));
        QTest::qWait(200);
        // Nobody took it: it opens.
        SensorLink next(name);
        QVERIFY(!next.open().failed());
    }
};

QTEST_MAIN(tst_SensorLink)
#include "tst_sensorlink.moc"
