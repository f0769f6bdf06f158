// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComPortServer.h"
#include "NetworkPort.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

NetworkAddress address(const QString &text)
{
    return *NetworkAddress::parse(text);
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A local TCP port no one listens on: bound for a moment to find it, then let go.
quint16 closedPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Opens port and waits for how it ends: opened() or openFailed()'s error.
PortError openAndWait(NetworkPort &port, int timeout = 15000)
{
    QSignalSpy opened(&port, &SensorPort::opened);
    QSignalSpy failed(&port, &SensorPort::openFailed);
    if (const PortError error = port.open(); error.failed())
        return error;
    if (!QTest::qWaitFor([&] { return !opened.isEmpty() || !failed.isEmpty(); }, timeout))
        return PortError(PortError::Kind::Unusable, QStringLiteral("neither opened nor failed"));
    return failed.isEmpty() ? PortError() : failed.first().first().value<PortError>();
}

// What the port received, read as the link reads it: at each received().
struct Reader
{
    explicit Reader(NetworkPort &port) : m_port(port)
    {
        QObject::connect(&port, &SensorPort::received, [this](int count) {
            QByteArray bytes(count, '\0');
            const qint64 n = m_port.read(bytes.data(), count);
            data += bytes.left(int(qMax<qint64>(n, 0)));
        });
    }
    NetworkPort &m_port;
    QByteArray data;
};

} // namespace

class tst_NetworkPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("RES_OPTIONS", "timeout:1 attempts:1"); }

    // rfc2217://: the line set up as a local port's, the output lines switched
    // on the server's port, the input lines as its reports give them.
    void comPortLine()
    {
        ComPortServer server;
        NetworkPort port(address(server.url()), server.url());
        QCOMPARE(openAndWait(port).kind(), PortError::Kind::None);
        QVERIFY(port.isOpen());
        QVERIFY(port.hasModemLines());
        QTRY_VERIFY(server.requests().size() >= 9);
        const QList<std::pair<quint8, QByteArray>> asked = server.requests().mid(0, 9);
        const QList<std::pair<quint8, QByteArray>> expected{
            {1, hex("00002580")}, {2, hex("08")}, {3, hex("01")},  {4, hex("01")}, {5, hex("01")},
            {5, hex("08")},       {5, hex("0b")}, {10, hex("00")}, {11, hex("ff")}};
        QCOMPARE(asked, expected);
        QCOMPARE(server.dtr(), 1);
        QCOMPARE(server.rts(), 1);

        QVERIFY(!port.setDataTerminalReady(false).failed());
        QTRY_COMPARE(server.dtr(), 0);
        QVERIFY(!port.setRequestToSend(false).failed());
        QTRY_COMPARE(server.rts(), 0);
        QVERIFY(!port.setRequestToSend(true).failed());
        QTRY_COMPARE(server.rts(), 1);

        QSignalSpy cts(&port, &SensorPort::ctsChanged);
        QSignalSpy dsr(&port, &SensorPort::dsrChanged);
        QSignalSpy rlsd(&port, &SensorPort::rlsdChanged);
        server.notifyModemState(0x11); // CTS on, changed
        QTRY_COMPARE(cts.size(), 1);
        QCOMPARE(cts.first().first().toBool(), true);
        server.notifyModemState(0xa2); // carrier and DSR on, CTS off, DSR changed
        QTRY_COMPARE(rlsd.size(), 1);
        QCOMPARE(dsr.size(), 1);
        QCOMPARE(cts.size(), 2);
        QCOMPARE(cts.last().first().toBool(), false);
        QCOMPARE(dsr.last().first().toBool(), true);
        QCOMPARE(rlsd.last().first().toBool(), true);
        int lines = 0;
        QVERIFY(!port.readModemLines(lines).failed());
        QCOMPARE(lines, SensorPort::Dsr | SensorPort::Rlsd);

        // Closing drops both output lines, as a local port's close does.
        (void)port.close();
        QTRY_COMPARE(server.dtr(), 0);
        QTRY_COMPARE(server.rts(), 0);
    }

    // A 255 travels doubled and arrives once, both ways, whatever the port.
    void byte255BothWays_data()
    {
        QTest::addColumn<bool>("telnet");
        QTest::newRow("rfc2217://") << true;
        QTest::newRow("tcp://") << false;
    }
    void byte255BothWays()
    {
        QFETCH(bool, telnet);
        ComPortServer comPort;
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
        const QString url =
            telnet ? comPort.url() : QStringLiteral("tcp://127.0.0.1:%1").arg(raw.serverPort());
        NetworkPort port(address(url), url);
        Reader reader(port);
        QCOMPARE(openAndWait(port).kind(), PortError::Kind::None);
        QTcpSocket *peer = nullptr;
        if (!telnet) {
            QVERIFY(QTest::qWaitFor([&] { return raw.hasPendingConnections(); }));
            peer = raw.nextPendingConnection();
        }
        const QByteArray packets = hex("ff017fff02feff0300ff");
        if (telnet)
            comPort.send(packets);
        else
            peer->write(packets);
        QTRY_COMPARE(reader.data.toHex(), packets.toHex());

        const QByteArray command = hex("ff04c8ff05fe");
        QVERIFY(!port.write(command).failed());
        if (telnet) {
            QTRY_COMPARE(comPort.received().toHex(), command.toHex());
        } else {
            QByteArray got;
            QTRY_VERIFY((got += peer->readAll()).size() >= command.size());
            QCOMPARE(got.toHex(), command.toHex());
        }
    }

    // tcp:// has no modem lines: they read as off, switching them changes nothing.
    void rawHasNoLines()
    {
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
        const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(raw.serverPort());
        NetworkPort port(address(url), url);
        QCOMPARE(openAndWait(port).kind(), PortError::Kind::None);
        QVERIFY(!port.hasModemLines());
        QVERIFY(!port.setRequestToSend(true).failed());
        QVERIFY(!port.setDataTerminalReady(false).failed());
        int lines = -1;
        QVERIFY(!port.readModemLines(lines).failed());
        QCOMPARE(lines, 0);
    }

    // What fails to open, and as which of a local port's failures.
    void openFailures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("manner"); // a ComPortServer's, -1 for none
        QTest::addColumn<PortError::Kind>("kind");
        QTest::addColumn<QString>("message");
        using M = ComPortServer::Manner;
        const QString missing = QStringLiteral("Попытка открыть несуществующий COM-порт");
        const QString refused = QStringLiteral("Ошибка функции SetCommState");
        QTest::newRow("connection refused") << QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort()) << -1
                                            << PortError::Kind::Missing << missing;
        QTest::newRow("rfc2217, connection refused")
            << QStringLiteral("rfc2217://127.0.0.1:%1").arg(closedPort()) << -1 << PortError::Kind::Missing
            << missing;
        QTest::newRow("a name not found") << QStringLiteral("rfc2217://nosuchhost.invalid:2217") << -1
                                          << PortError::Kind::Missing << missing;
        QTest::newRow("the speed refused")
            << QString() << int(M::WrongSpeed) << PortError::Kind::Refused << refused;
        QTest::newRow("the option refused")
            << QString() << int(M::NoComPort) << PortError::Kind::Refused << refused;
    }
    void openFailures()
    {
        QFETCH(QString, url);
        QFETCH(int, manner);
        QFETCH(PortError::Kind, kind);
        QFETCH(QString, message);
        std::unique_ptr<ComPortServer> server;
        if (manner >= 0) {
            server = std::make_unique<ComPortServer>(ComPortServer::Manner(manner));
            url = server->url();
        }
        NetworkPort port(address(url), url);
        const PortError error = openAndWait(port);
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.message(), message);
        QVERIFY(!port.isOpen());
        QCOMPARE(port.write(hex("ff0101")).kind(), PortError::Kind::Write);
        QCOMPARE(port.setRequestToSend(true).kind(), PortError::Kind::LineSwitch);
        int lines = 0;
        QCOMPARE(port.readModemLines(lines).kind(), PortError::Kind::ModemStatus);
    }

    // A server that takes the settings and never answers them refuses them, in time.
    void settingsNeverAnswered()
    {
        ComPortServer server(ComPortServer::Manner::NeverAnswers);
        NetworkPort port(address(server.url()), server.url());
        const PortError error = openAndWait(port, NetworkPort::SetupTimeoutMs + 10000);
        QCOMPARE(error.kind(), PortError::Kind::Refused);
    }

    // The connection lost: said once; watched for, it is tried again a second
    // later, and it opens once the server is back.
    void lostAndBack()
    {
        ComPortServer server;
        NetworkPort port(address(server.url()), server.url());
        QCOMPARE(openAndWait(port).kind(), PortError::Kind::None);
        QSignalSpy lost(&port, &SensorPort::linkLost);
        QSignalSpy mayBeBack(&port, &SensorPort::mayBeBack);
        server.close();
        server.dropClient();
        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(lost.first().first().value<PortError>().message(), QStringLiteral("Ошибка чтения из порта"));
        QVERIFY(!port.isOpen());
        QElapsedTimer watching;
        watching.start();
        QVERIFY(port.watchForReturn());
        QTRY_COMPARE_WITH_TIMEOUT(mayBeBack.size(), 1, 5000);
        // At most one try a second.
        QVERIFY2(watching.elapsed() >= 900, qPrintable(QString::number(watching.elapsed())));
        QCOMPARE(openAndWait(port).kind(), PortError::Kind::Missing);
        QVERIFY(server.listenAgain());
        QTRY_COMPARE_WITH_TIMEOUT(mayBeBack.size(), 2, 10000);
        QCOMPARE(openAndWait(port).kind(), PortError::Kind::None);
        port.stopWatching();
        QCOMPARE(lost.size(), 1);
        QCOMPARE(server.connections(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_NetworkPort)
#include "tst_networkport.moc"
