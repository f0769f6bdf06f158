// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetworkAddress.h"

#include <QTest>

Q_DECLARE_METATYPE(NetworkAddress::Scheme)

class tst_NetworkAddress : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<NetworkAddress::Scheme>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("written");
        using S = NetworkAddress::Scheme;
        QTest::newRow("raw TCP by name")
            << "tcp://localhost:2000" << S::Tcp << "localhost" << 2000 << "tcp://localhost:2000";
        QTest::newRow("RFC 2217, IPv4") << "rfc2217://192.168.1.20:4001" << S::Rfc2217 << "192.168.1.20"
                                        << 4001 << "rfc2217://192.168.1.20:4001";
        QTest::newRow("scheme in capitals")
            << "RFC2217://pi.local:7000" << S::Rfc2217 << "pi.local" << 7000 << "rfc2217://pi.local:7000";
        QTest::newRow("UDP, the last port")
            << "udp://desktop:65535" << S::Udp << "desktop" << 65535 << "udp://desktop:65535";
        QTest::newRow("OSC, the first port")
            << "osc://localhost:1" << S::Osc << "localhost" << 1 << "osc://localhost:1";
        QTest::newRow("IPv6 in brackets")
            << "tcp://[::1]:2000" << S::Tcp << "::1" << 2000 << "tcp://[::1]:2000";
        QTest::newRow("IPv6 with a zone")
            << "udp://[fe80::1%eth0]:9870" << S::Udp << "fe80::1%eth0" << 9870 << "udp://[fe80::1%eth0]:9870";
        QTest::newRow("name with a final dot")
            << "tcp://sensor.example.:23" << S::Tcp << "sensor.example." << 23 << "tcp://sensor.example.:23";
        QTest::newRow("name in another script, as DNS has it")
            << "tcp://датчик.example:2000" << S::Tcp << "xn--80ahni2b4a.example" << 2000
            << "tcp://xn--80ahni2b4a.example:2000";
        QTest::newRow("a leading zero in the port")
            << "tcp://localhost:02000" << S::Tcp << "localhost" << 2000 << "tcp://localhost:2000";
        const QString longestName = QString(63, QLatin1Char('a')) + QLatin1Char('.') +
                                    QString(63, QLatin1Char('b')) + QLatin1Char('.') +
                                    QString(63, QLatin1Char('c')) + QLatin1Char('.') +
                                    QString(61, QLatin1Char('d'));
        QTest::newRow("a name of 253 characters")
            << "tcp://" + longestName + ":1" << S::Tcp << longestName << 1 << "tcp://" + longestName + ":1";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(NetworkAddress::Scheme, scheme);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, written);
        QVERIFY(NetworkAddress::isAddress(text));
        QString error;
        const std::optional<NetworkAddress> address = NetworkAddress::parse(text, &error);
        QVERIFY2(address, qPrintable(error));
        QCOMPARE(address->scheme(), scheme);
        QCOMPARE(address->host(), host);
        QCOMPARE(int(address->port()), port);
        QCOMPARE(address->toString(), written);
    }

    // Each refusal names what is wrong, in words the user can act on.
    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("says");
        QTest::newRow("no port") << "tcp://localhost"
                                 << "names no port";
        QTest::newRow("a colon and no port") << "tcp://localhost:"
                                             << "names no port";
        QTest::newRow("port 0") << "tcp://localhost:0"
                                << "1 to 65535";
        QTest::newRow("port 65536") << "rfc2217://localhost:65536"
                                    << "1 to 65535";
        QTest::newRow("a port of many digits") << "udp://localhost:99999999999999999999"
                                               << "1 to 65535";
        QTest::newRow("a signed port") << "udp://localhost:-1"
                                       << "1 to 65535";
        QTest::newRow("a port with a path") << "tcp://localhost:2000/x"
                                            << "nothing after it";
        QTest::newRow("a path without a port") << "tcp://localhost/x"
                                               << "nothing after the port";
        QTest::newRow("user and host") << "tcp://me@localhost:2000"
                                       << "nothing after the port";
        QTest::newRow("no host") << "tcp://:2000"
                                 << "names no host";
        QTest::newRow("nothing at all") << "udp://"
                                        << "names no host";
        QTest::newRow("host of 300 characters") << "tcp://" + QString(300, QLatin1Char('a')) + ":2000"
                                                << "has 300 characters";
        QTest::newRow("a part of 64 characters") << "tcp://" + QString(64, QLatin1Char('a')) + ".example:2000"
                                                 << "at most 63";
        QTest::newRow("two dots") << "tcp://sensor..example:2000"
                                  << "empty part";
        QTest::newRow("a blank in the name") << "tcp://sen sor:2000"
                                             << "cannot have";
        QTest::newRow("IPv6 without brackets") << "tcp://::1:2000"
                                               << "in brackets";
        QTest::newRow("IPv6 bracket left open") << "tcp://[::1:2000"
                                                << "closing bracket";
        QTest::newRow("a name in brackets") << "tcp://[localhost]:2000"
                                            << "no IPv6 address";
        QTest::newRow("an unknown kind") << "ssh://localhost:22"
                                         << "ssh:// is no kind of address";
        QTest::newRow("http is no port either") << "http://localhost:80"
                                                << "tcp://, rfc2217://, udp:// or osc://";
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, says);
        QString error;
        QVERIFY(!NetworkAddress::parse(text, &error));
        QVERIFY2(error.contains(says), qPrintable(error));
    }

    void devicesAreNoAddresses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a device path") << "/dev/ttyUSB0";
        QTest::newRow("a bare name") << "ttyUSB0";
        QTest::newRow("COM1") << "COM1";
        QTest::newRow("a relative path with a colon") << "run/a:b";
        QTest::newRow("a colon and two slashes later in a path") << "/tmp/x://y";
        QTest::newRow("empty") << "";
    }
    void devicesAreNoAddresses()
    {
        QFETCH(QString, name);
        QVERIFY(!NetworkAddress::isAddress(name));
    }
};

QTEST_GUILESS_MAIN(tst_NetworkAddress)
#include "tst_networkaddress.moc"
