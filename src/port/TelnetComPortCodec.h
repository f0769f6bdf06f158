// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <vector>

// The client's side of a serial line over Telnet (RFC 854) with the COM-PORT
// option (RFC 2217), as ser2net and the serial servers that speak it serve one:
// bytes in, the line's bytes, the answers owed and the server's reports out;
// the line's bytes and the requests to the server in, what goes on the wire
// out. No socket: the network port drives it.
//
// On the wire, byte 255 (IAC) starts a command, so a data byte 255 travels
// doubled both ways: escape() doubles it, feed() takes it back to one. The
// client asks to speak BINARY (RFC 856: no CR/NUL rules on the data) and to
// SUPPRESS-GO-AHEAD (RFC 858) both ways, and offers COM-PORT-OPTION; once the
// server asks for it (DO COM-PORT-OPTION), lineSetup() is what to send: the
// line's speed and data bits as the port has them, no parity, one stop bit, no
// flow control, DTR and RTS on as a local port's setup leaves them, and a
// report of every change of the modem lines. The server answers each setting
// with what it has set; setupState() compares those with what was asked.
// Any other option is refused, and nothing is answered that would change no
// state, so that two sides never echo each other for ever.
//
// Not thread-safe; allocates only in the byte arrays it fills.
class TelnetComPortCodec
{
public:
    // Telnet's commands and options, and the COM-PORT option's own codes.
    enum : quint8
    {
        Se = 240,
        Sb = 250,
        Will = 251,
        Wont = 252,
        Do = 253,
        Dont = 254,
        Iac = 255,

        OptionBinary = 0,
        OptionSuppressGoAhead = 3,
        OptionComPort = 44,

        // What the client asks (the server answers with the code plus 100).
        SetBaudRate = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
        NotifyLineState = 6,
        NotifyModemState = 7,
        FlowControlSuspend = 8,
        FlowControlResume = 9,
        SetLineStateMask = 10,
        SetModemStateMask = 11,
        PurgeData = 12,
        ServerOffset = 100,
    };

    // SET-CONTROL's values that the port sends.
    enum class Control : quint8
    {
        NoFlowControl = 1,
        DtrOn = 8,
        DtrOff = 9,
        RtsOn = 11,
        RtsOff = 12,
    };

    // What the server reported, in the order it came.
    struct Report
    {
        enum class Kind
        {
            ComPortAccepted, // DO COM-PORT-OPTION: send lineSetup()
            ComPortRefused,  // DONT COM-PORT-OPTION, or WONT once it was on
            Setting,         // the server's answer to a SET-...: command (1 to 12) and value
            ModemState,      // NOTIFY-MODEMSTATE: value is the line byte
            FlowSuspended,   // FLOWCONTROL-SUSPEND: the server asks for no more data
            FlowResumed,     // FLOWCONTROL-RESUME
        };
        Kind kind;
        quint8 command = 0;
        quint32 value = 0;

        friend bool operator==(const Report &a, const Report &b)
        {
            return a.kind == b.kind && a.command == b.command && a.value == b.value;
        }
    };

    // What one feed() gave.
    struct Received
    {
        QByteArray data;             // the line's bytes, a 255 once each
        QByteArray reply;            // to be sent back now, as it is (already escaped)
        std::vector<Report> reports; // in the order they came

        void clear()
        {
            data.clear();
            reply.clear();
            reports.clear();
        }
    };

    enum class SetupState
    {
        Waiting,   // not all settings answered yet
        Confirmed, // every setting answered as asked
        Refused,   // the option refused, or a setting answered otherwise
    };

    // The bytes a fresh connection starts with: the options asked for and offered.
    [[nodiscard]] QByteArray start();
    // The line's settings and the modem-line reports to ask for, once the
    // server has accepted the option (Report::ComPortAccepted).
    [[nodiscard]] QByteArray lineSetup(quint32 baud, quint8 dataBits);
    // A SET-CONTROL request for an output line.
    [[nodiscard]] static QByteArray control(Control value);
    // data as it travels: each 255 doubled.
    [[nodiscard]] static QByteArray escape(QByteArrayView data);
    // Appends to out what bytes hold, reading on from where the last feed stopped:
    // a command or a subnegotiation may be cut anywhere.
    void feed(QByteArrayView bytes, Received &out);

    [[nodiscard]] SetupState setupState() const;
    // The modem lines as the last NOTIFY-MODEMSTATE gave them, in the bits of a
    // local port's status: CTS 1, DSR 2, RING 4, RLSD 8. 0 before any report.
    [[nodiscard]] int modemLines() const { return m_modemState >> 4; }
    // Whether the server has asked for no more data for now (FLOWCONTROL-SUSPEND).
    [[nodiscard]] bool flowSuspended() const { return m_flowSuspended; }

    // The longest subnegotiation kept; the rest of a longer one is skipped.
    static constexpr int MaxSubnegotiation = 64;

private:
    enum class State
    {
        Data,
        Iac,
        Option, // after WILL, WONT, DO or DONT: m_verb says which
        Sub,
        SubIac,
    };
    // One option's state on each side, as RFC 1143's plain form keeps it.
    struct Option
    {
        bool local = false;           // we do it (WILL answered with DO)
        bool remote = false;          // the server does it (DO answered with WILL)
        bool localRequested = false;  // we sent WILL and await the answer
        bool remoteRequested = false; // we sent DO and await the answer
    };
    [[nodiscard]] static bool wantLocal(quint8 option);
    [[nodiscard]] static bool wantRemote(quint8 option);
    void negotiate(quint8 verb, quint8 option, Received &out);
    void subnegotiation(Received &out);
    void expect(quint8 command, quint32 value);

    State m_state = State::Data;
    quint8 m_verb = 0;
    std::array<Option, 256> m_options{};
    QByteArray m_sub;
    bool m_subTooLong = false;

    // The settings asked for, by command, and what the server answered.
    struct Expected
    {
        quint8 command;
        quint32 value;
        bool answered = false;
        bool matched = false;
    };
    std::vector<Expected> m_expected;
    bool m_refused = false;
    quint8 m_modemState = 0;
    bool m_flowSuspended = false;
};
