// SPDX-License-Identifier: GPL-3.0-or-later
#include "Operator.h"
#include "PortAdvice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString lastSaid;

void keep(QtMsgType, const QMessageLogContext &, const QString &message)
{
    lastSaid = message;
}

// A message as the operator reads it on standard error.
QString asSaid(const QString &message)
{
    const QtMessageHandler previous = qInstallMessageHandler(keep);
    Operator::say(message);
    qInstallMessageHandler(previous);
    return lastSaid + QLatin1Char('\n');
}

} // namespace

using Port = PortListing::Port;
using Reason = PortError::Kind;
using Next = PortAdvice::Next;
using Scan = PortHolders::Scan;
Q_DECLARE_METATYPE(PortListing::Port)
Q_DECLARE_METATYPE(PortHolders::Scan)

// What an operator at a terminal reads about the port: every text written out.
class tst_PortAdvice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Operator::setProgram("attitude"); }

    void openFailed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Reason>("reason");
        QTest::addColumn<Next>("next");
        QTest::addColumn<QList<Port>>("ports");
        QTest::addColumn<QString>("text");
        // Names only: advice is text, and nothing here is opened.
        Port modem;
        modem.path = "/dev/ttyACM3";
        Port adapter;
        adapter.path = "/dev/ttyUSB1";
        adapter.description = "FT232R USB UART";
        adapter.stableName = "/dev/serial/by-id/usb-FTDI-if00-port0";

        QTest::newRow("missing, waited for, no ports at all")
            << "/dev/ttyUSB0"
            << "/dev/ttyUSB0" << Reason::Missing << Next::Wait << QList<Port>{}
            << "attitude: cannot open the port /dev/ttyUSB0: there is no such device.\n"
               "attitude: the tool waits for it and opens it as soon as it appears (plug the adapter in).\n"
               "No serial ports found.\n"
               "Pick the sensor's port with --port, for instance: attitude --port /dev/ttyUSB0\n";
        QTest::newRow("a file: the example is a port that exists, by its stable name")
            << "notes.txt"
            << "/dev/notes.txt" << Reason::NotSerial << Next::GiveUp << QList<Port>{modem, adapter}
            << "attitude: cannot open the port notes.txt (/dev/notes.txt): it is not a serial device.\n"
               "Serial ports on this system:\n"
               "  /dev/ttyACM3\n"
               "  /dev/ttyUSB1  FT232R USB UART, stable name /dev/serial/by-id/usb-FTDI-if00-port0\n"
               "Pick the sensor's port with --port, for instance: attitude --port /dev/ttyACM3\n";
        QTest::newRow("held: the example is another port")
            << "ttyACM3"
            << "/dev/ttyACM3" << Reason::Busy << Next::GiveUp << QList<Port>{modem, adapter}
            << "attitude: cannot open the port ttyACM3 (/dev/ttyACM3): another program holds it (a terminal "
               "program, or ModemManager probing a new adapter): close that program.\n"
               "Serial ports on this system:\n"
               "  /dev/ttyACM3\n"
               "  /dev/ttyUSB1  FT232R USB UART, stable name /dev/serial/by-id/usb-FTDI-if00-port0\n"
               "Pick the sensor's port with --port, for instance: attitude --port "
               "/dev/serial/by-id/usb-FTDI-if00-port0\n";
        QTest::newRow("on the network, nothing answers: tried again, no serial ports offered")
            << "rfc2217://sensor-pi:2217"
            << "rfc2217://sensor-pi:2217" << Reason::Missing << Next::Wait << QList<Port>{modem}
            << "attitude: cannot open the port rfc2217://sensor-pi:2217: its name is not found, or nothing "
               "answers there (no server, a closed port, or the server could not open its serial device).\n"
               "attitude: the tool tries again a second later, then less often (at most every 8 seconds), "
               "and "
               "opens it as soon as it answers.\n";
        QTest::newRow("on the network, the settings refused")
            << "RFC2217://sensor-pi:2000"
            << "rfc2217://sensor-pi:2000" << Reason::Refused << Next::GiveUp << QList<Port>{modem}
            << "attitude: cannot open the port RFC2217://sensor-pi:2000 (rfc2217://sensor-pi:2000): the "
               "server there answers but does not take the line settings (9600 baud, 8 data bits, no parity, "
               "one stop bit) over RFC 2217 (a raw TCP port is tcp://).\n";
        QTest::newRow("a pseudo-terminal that is gone")
            << "/dev/pts/9"
            << "/dev/pts/9" << Reason::Missing << Next::NeverWaitPty << QList<Port>{}
            << "attitude: cannot open the port /dev/pts/9: there is no such device.\n"
               "attitude: a pseudo-terminal's name goes to the next program that asks for one, so the tool "
               "does not wait for it: start the tool again with the new one.\n"
               "No serial ports found.\n"
               "Pick the sensor's port with --port, for instance: attitude --port /dev/ttyUSB0\n";
    }
    void openFailed()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(Reason, reason);
        QFETCH(Next, next);
        QFETCH(QList<Port>, ports);
        QFETCH(QString, text);
        QCOMPARE(asSaid(PortAdvice::openFailed(name, path, reason, next, ports)), text);
    }

    void because_data()
    {
        QTest::addColumn<Reason>("reason");
        QTest::addColumn<QString>("words");
        QTest::newRow("missing") << Reason::Missing << "there is no such device";
        QTest::newRow("not serial") << Reason::NotSerial << "it is not a serial device";
        QTest::newRow("forbidden") << Reason::Forbidden
                                   << "you may not open it: add yourself to the dialout group (sudo usermod "
                                      "-aG dialout \"$USER\") and log in again";
        QTest::newRow("refused") << Reason::Refused
                                 << "it refused the line settings (9600 baud, 8 data bits, no parity, one "
                                    "stop bit)";
        QTest::newRow("anything else") << Reason::Unusable << "it could not be set up as a serial port";
    }
    void because()
    {
        QFETCH(Reason, reason);
        QFETCH(QString, words);
        QCOMPARE(PortAdvice::because(reason), words);
    }

    void heldBy_data()
    {
        QTest::addColumn<Scan>("holders");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("text");
        const QString rule =
            "attitude: ModemManager probes new serial adapters for modems. To make it leave this one alone, "
            "put the line below into /etc/udev/rules.d/99-attitude.rules, run \"sudo udevadm control "
            "--reload\" and plug the adapter in again:\n"
            "ACTION==\"add|change|move|bind\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
            "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
        Scan terminal{true, {{4242, "picocom"}}, 0, 0};
        Scan two{true, {{300, "flock"}, {301, "sleep"}}, 0, 0};
        Scan modemManager{true, {{612, "ModemManager"}}, 0, 612};
        Scan unseenModemManager{true, {}, 3, 612};
        Scan unseen{true, {}, 3, 0};
        Scan nobody{true, {}, 0, 0};
        QTest::newRow("a terminal program")
            << terminal << true << "attitude: it is held by picocom (pid 4242).\n";
        QTest::newRow("two programs share it")
            << two << true << "attitude: it is held by flock (pid 300), sleep (pid 301).\n";
        QTest::newRow("ModemManager: the rule with the adapter's ids")
            << modemManager << true << "attitude: it is held by ModemManager (pid 612).\n" + rule;
        QTest::newRow("ModemManager, the ids unknown")
            << modemManager << false
            << "attitude: it is held by ModemManager (pid 612).\n"
               "attitude: ModemManager probes new serial adapters for modems; the port listing gives no USB "
               "vendor and product ids for this port, so no udev rule with ID_MM_DEVICE_IGNORE can be "
               "written for it here.\n";
        QTest::newRow("another user's, and ModemManager runs")
            << unseenModemManager << true
            << "attitude: none of your programs has it open: another user's does (the system's services "
               "among them), which only root may see.\n"
               "attitude: ModemManager runs (pid 612) and may be probing it.\n" +
                   rule;
        QTest::newRow("another user's")
            << unseen << true
            << "attitude: none of your programs has it open: another user's does (the system's services "
               "among them), which only root may see.\n";
        QTest::newRow("let go meanwhile")
            << nobody << true << "attitude: no program has it open any more: try again.\n";
        QTest::newRow("nothing to look into (Windows)") << Scan{} << true << "";
    }
    void heldBy()
    {
        QFETCH(Scan, holders);
        QFETCH(bool, listed);
        QFETCH(QString, text);
        // The listing's entry is found by the device a name leads to: a real file.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString device = dir.filePath("ttyUSB0");
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        Port adapter;
        adapter.path = device;
        adapter.vendorId = 0x0403;
        adapter.productId = 0x6001;
        const QList<Port> ports = listed ? QList<Port>{adapter} : QList<Port>{};
        // Lines that follow a message's first: none has a line end after it.
        const QString lines = PortAdvice::heldBy(device, holders, ports);
        QCOMPARE(lines.isEmpty() ? lines : lines + "\n", text);
    }

    // Who holds it comes right after why the port could not be had, and only then.
    void holdersFollowTheReason()
    {
        const Scan holders{true, {{4242, "picocom"}}, 0, 0};
        const QString opening = asSaid(
            PortAdvice::openFailed("/dev/ttyUSB0", "/dev/ttyUSB0", Reason::Busy, Next::GiveUp, {}, holders));
        QVERIFY2(opening.startsWith("attitude: cannot open the port /dev/ttyUSB0: another program holds it "
                                    "(a terminal program, or ModemManager probing a new adapter): close that "
                                    "program.\nattitude: it is held by picocom (pid 4242).\nNo serial ports "
                                    "found.\n"),
                 qPrintable(opening));
        QCOMPARE(asSaid(PortAdvice::stillUnavailable("/dev/ttyUSB0", Reason::Busy, holders)),
                 "attitude: the port /dev/ttyUSB0 is there again but does not open: another program holds "
                 "it (a terminal program, or ModemManager probing a new adapter): close that program; still "
                 "waiting for it.\nattitude: it is held by picocom (pid 4242).\n");
        // Not busy: nothing held it, whatever a scan says.
        QVERIFY(!PortAdvice::openFailed("/dev/ttyUSB0", "/dev/ttyUSB0", Reason::Missing, Next::GiveUp, {},
                                        holders)
                     .contains("picocom"));
    }

    void whileRunning()
    {
        QCOMPARE(asSaid(PortAdvice::lost("/tmp/sensor", "Ошибка чтения из порта", Next::Wait)),
                 "attitude: lost the port /tmp/sensor (Ошибка чтения из порта); the tool opens it again as "
                 "soon as it is back.\n");
        QCOMPARE(asSaid(PortAdvice::lost("/dev/pts/4", "Ошибка чтения из порта", Next::NeverWaitPty)),
                 "attitude: lost the port /dev/pts/4 (Ошибка чтения из порта); a pseudo-terminal's name goes "
                 "to the next program that asks for one, so the tool does not wait for it: start the tool "
                 "again with the new one.\n");
        QCOMPARE(asSaid(PortAdvice::back("/tmp/sensor")), "attitude: the port /tmp/sensor is back.\n");
        QCOMPARE(
            asSaid(PortAdvice::lost("tcp://sensor-pi:2000", "Ошибка чтения из порта", Next::Wait)),
            "attitude: lost the port tcp://sensor-pi:2000 (Ошибка чтения из порта); the tool tries again a "
            "second later, then less often (at most every 8 seconds), and opens it as soon as it "
            "answers.\n");
        QCOMPARE(asSaid(PortAdvice::stillUnavailable("/dev/ttyUSB0", Reason::Busy)),
                 "attitude: the port /dev/ttyUSB0 is there again but does not open: another program holds "
                 "it (a terminal program, or ModemManager probing a new adapter): close that program; still "
                 "waiting for it.\n");
    }

    // A name of a megabyte (a hand-edited setting, a script gone wrong) is
    // echoed as its first characters and a count of the rest, every time.
    void aLongNameIsCut()
    {
        const QString name(1 << 20, 'x');
        const QString shown =
            QString(256, 'x') + "... (" + QString::number((1 << 20) - 256) + " more characters)";
        const QString shownPath =
            "/dev/" + QString(251, 'x') + "... (" + QString::number((1 << 20) - 251) + " more characters)";
        QCOMPARE(asSaid(PortAdvice::openFailed(name, "/dev/" + name, Reason::Unusable, Next::GiveUp, {})),
                 "attitude: cannot open the port " + shown + " (" + shownPath +
                     "): it could not be set up as a serial port.\n"
                     "No serial ports found.\n"
                     "Pick the sensor's port with --port, for instance: attitude --port /dev/ttyUSB0\n");
        QCOMPARE(asSaid(PortAdvice::back("/dev/" + name)), "attitude: the port " + shownPath + " is back.\n");
    }
};

QTEST_GUILESS_MAIN(tst_PortAdvice)
#include "tst_portadvice.moc"
