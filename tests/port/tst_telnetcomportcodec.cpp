// SPDX-License-Identifier: GPL-3.0-or-later
#include "TelnetComPortCodec.h"

#include <QTest>

using Codec = TelnetComPortCodec;
using Report = Codec::Report;
using Kind = Report::Kind;
using Reports = std::vector<Report>;

// Checks a Telnet COM-port codec byte for byte: what it sends, what it makes of a server's stream,
// and the state it derives from the answers. Most tests come in pairs, where a _data method fills
// rows and the method of the same name runs once for each row. Incoming bytes pass through feed(),
// which sorts them into plain data, a reply to send back and decoded reports in one Received. The
// codec keeps its parsing and negotiation state between calls, so a test builds a fresh one for
// each run and calls start() first where the negotiation answers depend on it.
Q_DECLARE_METATYPE(Reports)
Q_DECLARE_METATYPE(Codec::SetupState)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Takes the command by the client's own number, not the server's: answers arrive with 100 added,
// so wire byte 0x65 (101) is expected here as 1.
Report setting(quint8 command, quint32 value)
{
    return {Kind::Setting, command, value};
}

} // namespace

namespace QTest {
// QCOMPARE finds this specialisation when it prints a mismatch between two report lists. Each
// report becomes kind:command:value and a space, so setting(1, 9600) ends in "1:9600 ".
template <> char *toString(const Reports &reports)
{
    QByteArray text;
    for (const Report &report : reports)
        text += QByteArray::number(int(report.kind)) + ':' + QByteArray::number(report.command) + ':' +
                QByteArray::number(report.value) + ' ';
    // The caller frees the string with delete[], so it has to be a heap copy; the local QByteArray
    // dies on return.
    return qstrdup(text.constData());
}
} // namespace QTest

class tst_TelnetComPortCodec : public QObject
{
    Q_OBJECT

private slots:
    // WILL BINARY, SGA and COM-PORT-OPTION; DO BINARY and SGA.
    void start()
    {
        Codec codec;
        QCOMPARE(codec.start().toHex(), QByteArray("fffb00fffb03fffb2cfffd00fffd03"));
    }

    // 9600 baud (00 00 25 80), 8 bits, no parity (1), one stop bit (1), no flow
    // control (1), DTR on (8), RTS on (11), no line states, every modem line.
    void lineSetup()
    {
        Codec codec;
        // Command 05 goes out three times, for flow control, DTR and RTS, and only its value byte
        // tells them apart. In the last packet the mask 0xff is itself doubled, giving 0b ff ff
        // before the closing ff f0.
        QCOMPARE(codec.lineSetup(9600, 8).toHex(), QByteArray("fffa2c0100002580fff0"
                                                              "fffa2c0208fff0"
                                                              "fffa2c0301fff0"
                                                              "fffa2c0401fff0"
                                                              "fffa2c0501fff0"
                                                              "fffa2c0508fff0"
                                                              "fffa2c050bfff0"
                                                              "fffa2c0a00fff0"
                                                              "fffa2c0bfffffff0"));
    }

    void control_data()
    {
        QTest::addColumn<Codec::Control>("value");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("DTR on") << Codec::Control::DtrOn << hex("fffa2c0508fff0");
        QTest::newRow("DTR off") << Codec::Control::DtrOff << hex("fffa2c0509fff0");
        QTest::newRow("RTS on") << Codec::Control::RtsOn << hex("fffa2c050bfff0");
        QTest::newRow("RTS off") << Codec::Control::RtsOff << hex("fffa2c050cfff0");
    }
    void control()
    {
        QFETCH(Codec::Control, value);
        QFETCH(QByteArray, wire);
        QCOMPARE(Codec::control(value).toHex(), wire.toHex());
    }

    void escape_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("nothing") << QByteArray() << QByteArray();
        QTest::newRow("no 255") << hex("01027f00fe") << hex("01027f00fe");
        // Bytes that look like a command in user data must reach the far side as data: only the
        // 255 is doubled, while 04 and c8 pass unchanged.
        QTest::newRow("a command packet") << hex("ff04c8") << hex("ffff04c8");
        QTest::newRow("255 twice") << hex("ffff") << hex("ffffffff");
        // Here the 255 must be doubled without disturbing the zero bytes around it, so the length
        // grows from three to four.
        QTest::newRow("a value of 255 in the middle") << hex("00ff00") << hex("00ffff00");
    }
    void escape()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        QCOMPARE(Codec::escape(data).toHex(), wire.toHex());
    }

    // What the server sends after the client's start(), in one piece and cut
    // after every byte: the same data, answers and reports.
    void feed_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Reports>("reports");
        QTest::newRow("plain data") << hex("01027f") << hex("01027f") << QByteArray() << Reports{};
        QTest::newRow("a doubled 255 is one data byte")
            << hex("ffff017fffff02") << hex("ff017fff02") << QByteArray() << Reports{};
        // ser2net 4's greeting: WILL SGA, DO SGA, WILL ECHO, DONT ECHO, DO BINARY,
        // WILL BINARY, DO COM-PORT-OPTION. Only the echo is refused.
        QTest::newRow("ser2net's greeting")
            << hex("fffb03fffd03fffb01fffe01fffd00fffb00fffd2c") << QByteArray() << hex("fffe01")
            << Reports{{Kind::ComPortAccepted}};
        // DO 0x18 is answered with WONT (fc) and WILL 0x05 with DONT (fe), each naming the option
        // it declines.
        QTest::newRow("an option never offered is declined")
            << hex("fffd18fffb05") << QByteArray() << hex("fffc18fffe05") << Reports{};
        QTest::newRow("COM-PORT-OPTION refused")
            << hex("fffe2c") << QByteArray() << QByteArray() << Reports{{Kind::ComPortRefused}};
        // Neither DO gets a reply, because start() already sent WILL for this option; answering an
        // acknowledgement could make both ends repeat themselves forever.
        QTest::newRow("a second DO is no news")
            << hex("fffd2cfffd2c") << QByteArray() << QByteArray() << Reports{{Kind::ComPortAccepted}};
        // WILL BINARY only confirms the DO from start(). The first WONT changes the state and
        // earns a DONT; the second changes nothing and stays unanswered.
        QTest::newRow("binary switched off by the server: agreed to once")
            << hex("fffb00fffc00fffc00") << QByteArray() << hex("fffe00") << Reports{};
        QTest::newRow("the speed answered")
            << hex("fffa2c6500002580fff0") << QByteArray() << QByteArray() << Reports{setting(1, 9600)};
        // The payload 00 00 ff ff 00 must be undoubled before its length is checked: it becomes
        // the four bytes 00 00 ff 00, which is 65280.
        QTest::newRow("a speed with a 255 in it")
            << hex("fffa2c650000ffff00fff0") << QByteArray() << QByteArray() << Reports{setting(1, 65280)};
        QTest::newRow("the other settings answered")
            << hex("fffa2c6608fff0fffa2c6701fff0fffa2c6801fff0fffa2c6901fff0") << QByteArray() << QByteArray()
            << Reports{setting(2, 8), setting(3, 1), setting(4, 1), setting(5, 1)};
        QTest::newRow("modem lines") << hex("fffa2c6bb0fff0") << QByteArray() << QByteArray()
                                     << Reports{{Kind::ModemState, 7, 0xb0}};
        QTest::newRow("modem lines all on, the 255 doubled")
            << hex("fffa2c6bfffffff0") << QByteArray() << QByteArray()
            << Reports{{Kind::ModemState, 7, 0xff}};
        QTest::newRow("data around a report") << hex("01fffa2c6b10fff002") << hex("0102") << QByteArray()
                                              << Reports{{Kind::ModemState, 7, 0x10}};
        QTest::newRow("flow suspended and resumed")
            << hex("fffa2c6cfff0fffa2c6dfff0") << QByteArray() << QByteArray()
            << Reports{{Kind::FlowSuspended, 8}, {Kind::FlowResumed, 9}};
        QTest::newRow("line states and the signature are not reported")
            << hex("fffa2c6a60fff0fffa2c64616263fff0") << QByteArray() << QByteArray() << Reports{};
        QTest::newRow("another option's subnegotiation is skipped")
            << hex("fffa180141fff001") << hex("01") << QByteArray() << Reports{};
        // The modem report carries two value bytes instead of one, and the speed answer one
        // instead of four. Both vanish without a report, and neither leaks into the data.
        QTest::newRow("a report of the wrong length is skipped")
            << hex("fffa2c6b0102fff0fffa2c6501fff0") << QByteArray() << QByteArray() << Reports{};
        QTest::newRow("NOP, GA and a stray SE carry nothing")
            << hex("fff1fff9fff041") << hex("41") << QByteArray() << Reports{};
        // The DO arrives where ff f0 was due. It closes the open report, which still counts, and
        // is then handled as a command itself, so the reports keep wire order and 02 is data
        // again.
        QTest::newRow("a report ended by another command")
            << hex("fffa2c6b30fffd2c02") << hex("02") << QByteArray()
            << Reports{{Kind::ModemState, 7, 0x30}, {Kind::ComPortAccepted}};
        // The oversized payload is dropped whole, yet the codec must still recognise its closing
        // ff f0; otherwise the valid report and the 7f after it would be swallowed too.
        QTest::newRow("an overlong subnegotiation is skipped, what follows is read")
            << hex("fffa2c6b") + QByteArray(200, 'x') + hex("fff0fffa2c6b20fff07f") << hex("7f")
            << QByteArray() << Reports{{Kind::ModemState, 7, 0x20}};
    }
    void feed()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, reply);
        QFETCH(Reports, reports);
        // Feeding single bytes splits commands, doubled 255s and subnegotiations at each possible
        // point, so a parser that needs a whole sequence in one call fails here.
        for (const bool byByte : {false, true}) {
            Codec codec;
            (void)codec.start();
            Codec::Received received;
            if (byByte) {
                // The view points at the loop's own copy, which is gone after the call, so the
                // codec has to store whatever it needs from an unfinished sequence. Results add up
                // in the same Received.
                for (char c : wire)
                    codec.feed(QByteArrayView(&c, 1), received);
            } else {
                codec.feed(wire, received);
            }
            // Comparing as hex keeps control bytes readable in a failure message.
            QCOMPARE(received.data.toHex(), data.toHex());
            QCOMPARE(received.reply.toHex(), reply.toHex());
            QCOMPARE(received.reports, reports);
        }
    }

    // The settings asked for against the server's answers.
    void setupState_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<Codec::SetupState>("state");
        using S = Codec::SetupState;
        const QByteArray speed = hex("fffa2c6500002580fff0");
        // Data bits 8, parity 1 and stop bits 1, the values lineSetup(9600, 8) asks for.
        const QByteArray rest = hex("fffa2c6608fff0fffa2c6701fff0fffa2c6801fff0");
        const QByteArray noFlow = hex("fffa2c6901fff0");
        QTest::newRow("nothing answered yet") << QByteArray() << S::Waiting;
        QTest::newRow("all but flow control") << speed + rest << S::Waiting;
        QTest::newRow("every setting as asked") << speed + rest + noFlow << S::Confirmed;
        QTest::newRow("in another order") << noFlow + rest + speed << S::Confirmed;
        // Both answers use command 0x69. The value 08 belongs to DTR, so it neither confirms nor
        // refuses the flow control setting, which stays open.
        QTest::newRow("DTR's answer is not flow control's")
            << speed + rest + hex("fffa2c6908fff0") << S::Waiting;
        QTest::newRow("DTR's answer, then flow control's")
            << speed + rest + hex("fffa2c6908fff0") + noFlow << S::Confirmed;
        // 0x1280 is 4736, not the 9600 asked for; a single differing answer refuses the setup even
        // when the rest match.
        QTest::newRow("another speed") << hex("fffa2c6500001280fff0") + rest + noFlow << S::Refused;
        QTest::newRow("speed 0: the server cannot set it")
            << hex("fffa2c6500000000fff0") + rest + noFlow << S::Refused;
        QTest::newRow("seven data bits")
            << speed + hex("fffa2c6607fff0fffa2c6701fff0fffa2c6801fff0") + noFlow << S::Refused;
        // Value 03 under the same command does concern flow control, unlike 08, and differs from
        // the 01 requested, so it refuses.
        QTest::newRow("hardware flow control kept") << speed + rest + hex("fffa2c6903fff0") << S::Refused;
        QTest::newRow("the option refused") << hex("fffe2c") << S::Refused;
        // A refusal of the option overrides settings that were already confirmed.
        QTest::newRow("refused after every setting") << speed + rest + noFlow + hex("fffe2c") << S::Refused;
    }
    void setupState()
    {
        QFETCH(QByteArray, wire);
        QFETCH(Codec::SetupState, state);
        Codec codec;
        (void)codec.start();
        Codec::Received received;
        // The server accepts the option before the settings go out, and lineSetup() must run
        // before the answers are fed, since they are judged against its values.
        codec.feed(hex("fffd2c"), received);
        (void)codec.lineSetup(9600, 8);
        codec.feed(wire, received);
        QCOMPARE(codec.setupState(), state);
    }

    // NOTIFY-MODEMSTATE's levels (CTS 0x10, DSR 0x20, RI 0x40, CD 0x80) in a
    // local port's bits (CTS 1, DSR 2, RING 4, RLSD 8); the change bits dropped.
    void modemLines_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("lines");
        QTest::newRow("none") << 0x00 << 0;
        QTest::newRow("CTS, with its change") << 0x11 << 1;
        QTest::newRow("DSR") << 0x20 << 2;
        QTest::newRow("ring") << 0x40 << 4;
        QTest::newRow("carrier") << 0x80 << 8;
        // 0xbf has the high half 1011, which moves down four bits to 0xb; the low half 1111 holds
        // the change bits and disappears.
        QTest::newRow("CTS, DSR and carrier, every change") << 0xbf << 0xb;
    }
    void modemLines()
    {
        QFETCH(int, state);
        QFETCH(int, lines);
        Codec codec;
        // Before a report arrives, all lines read as off.
        QCOMPARE(codec.modemLines(), 0);
        Codec::Received received;
        // The state byte goes in undoubled, which holds for these rows because none is 0xff; such
        // a row would need the byte twice.
        codec.feed(hex("fffa2c6b") + QByteArray(1, char(state)) + hex("fff0"), received);
        QCOMPARE(codec.modemLines(), lines);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include below it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_TelnetComPortCodec)
#include "tst_telnetcomportcodec.moc"
