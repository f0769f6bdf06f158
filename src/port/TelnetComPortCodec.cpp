// SPDX-License-Identifier: GPL-3.0-or-later
#include "TelnetComPortCodec.h"

namespace {

void appendCommand(QByteArray &out, quint8 verb, quint8 option)
{
    out.append(char(TelnetComPortCodec::Iac));
    out.append(char(verb));
    out.append(char(option));
}

// IAC SB COM-PORT-OPTION command value... IAC SE, the value's 255s doubled.
void appendComPort(QByteArray &out, quint8 command, QByteArrayView value)
{
    out.append(char(TelnetComPortCodec::Iac));
    out.append(char(TelnetComPortCodec::Sb));
    out.append(char(TelnetComPortCodec::OptionComPort));
    out.append(char(command));
    out.append(TelnetComPortCodec::escape(value));
    out.append(char(TelnetComPortCodec::Iac));
    out.append(char(TelnetComPortCodec::Se));
}

void appendComPort(QByteArray &out, quint8 command, quint8 value)
{
    const char byte = char(value);
    appendComPort(out, command, QByteArrayView(&byte, 1));
}

// RFC 2217's values for the settings asked.
constexpr quint8 ParityNone = 1;
constexpr quint8 OneStopBit = 1;
// Every modem line's level and change reported; no line-state reports.
constexpr quint8 AllModemLines = 0xFF;
constexpr quint8 NoLineStates = 0;
// SET-CONTROL's answers 0 to 3 are about outbound flow control; the rest about
// BREAK, DTR, RTS and inbound flow control.
constexpr quint32 MaxFlowControlAnswer = 3;

} // namespace

bool TelnetComPortCodec::wantLocal(quint8 option)
{
    return option == OptionBinary || option == OptionSuppressGoAhead || option == OptionComPort;
}

bool TelnetComPortCodec::wantRemote(quint8 option)
{
    return option == OptionBinary || option == OptionSuppressGoAhead;
}

QByteArray TelnetComPortCodec::start()
{
    QByteArray out;
    for (quint8 option : {OptionBinary, OptionSuppressGoAhead, OptionComPort}) {
        m_options[option].localRequested = true;
        appendCommand(out, Will, option);
    }
    for (quint8 option : {OptionBinary, OptionSuppressGoAhead}) {
        m_options[option].remoteRequested = true;
        appendCommand(out, Do, option);
    }
    return out;
}

QByteArray TelnetComPortCodec::lineSetup(quint32 baud, quint8 dataBits)
{
    m_expected.clear();
    QByteArray out;
    const char baudBytes[4] = {char(baud >> 24), char(baud >> 16), char(baud >> 8), char(baud)};
    appendComPort(out, SetBaudRate, QByteArrayView(baudBytes, 4));
    expect(SetBaudRate, baud);
    appendComPort(out, SetDataSize, dataBits);
    expect(SetDataSize, dataBits);
    appendComPort(out, SetParity, ParityNone);
    expect(SetParity, ParityNone);
    appendComPort(out, SetStopSize, OneStopBit);
    expect(SetStopSize, OneStopBit);
    appendComPort(out, SetControl, quint8(Control::NoFlowControl));
    expect(SetControl, quint8(Control::NoFlowControl));
    // As a local port's setup leaves them; the owner sets them as the panel says next.
    out.append(control(Control::DtrOn));
    out.append(control(Control::RtsOn));
    appendComPort(out, SetLineStateMask, NoLineStates);
    appendComPort(out, SetModemStateMask, AllModemLines);
    return out;
}

void TelnetComPortCodec::expect(quint8 command, quint32 value)
{
    m_expected.push_back({command, value});
}

QByteArray TelnetComPortCodec::control(Control value)
{
    QByteArray out;
    appendComPort(out, SetControl, quint8(value));
    return out;
}

QByteArray TelnetComPortCodec::escape(QByteArrayView data)
{
    QByteArray out;
    out.reserve(data.size() + 4);
    for (char c : data) {
        out.append(c);
        if (quint8(c) == Iac)
            out.append(c);
    }
    return out;
}

TelnetComPortCodec::SetupState TelnetComPortCodec::setupState() const
{
    if (m_refused)
        return SetupState::Refused;
    if (m_expected.empty())
        return SetupState::Waiting;
    for (const Expected &setting : m_expected) {
        if (!setting.answered)
            return SetupState::Waiting;
        if (!setting.matched)
            return SetupState::Refused;
    }
    return SetupState::Confirmed;
}

void TelnetComPortCodec::feed(QByteArrayView bytes, Received &out)
{
    for (char c : bytes) {
        const quint8 byte = quint8(c);
        switch (m_state) {
        case State::Data:
            if (byte == Iac)
                m_state = State::Iac;
            else
                out.data.append(c);
            break;
        case State::Iac:
            m_state = State::Data;
            if (byte == Iac) {
                out.data.append(c);
            } else if (byte >= Will && byte <= Dont) {
                m_verb = byte;
                m_state = State::Option;
            } else if (byte == Sb) {
                m_sub.clear();
                m_subTooLong = false;
                m_state = State::Sub;
            }
            // Anything else (NOP, GA, a stray SE...) carries nothing for a serial line.
            break;
        case State::Option:
            m_state = State::Data;
            negotiate(m_verb, byte, out);
            break;
        case State::Sub:
            if (byte == Iac) {
                m_state = State::SubIac;
            } else if (m_sub.size() < MaxSubnegotiation) {
                m_sub.append(c);
            } else {
                m_subTooLong = true;
            }
            break;
        case State::SubIac:
            if (byte == Iac) {
                m_state = State::Sub;
                if (m_sub.size() < MaxSubnegotiation)
                    m_sub.append(c);
                else
                    m_subTooLong = true;
            } else if (byte == Se) {
                m_state = State::Data;
                if (!m_subTooLong)
                    subnegotiation(out);
            } else {
                // IAC and a command inside a subnegotiation: the server ended it
                // without SE (RFC 855 leaves this undefined); take it as ended and
                // read the command.
                m_state = State::Iac;
                if (!m_subTooLong)
                    subnegotiation(out);
                const char command = c;
                feed(QByteArrayView(&command, 1), out);
            }
            break;
        }
    }
}

void TelnetComPortCodec::negotiate(quint8 verb, quint8 option, Received &out)
{
    Option &state = m_options[option];
    switch (verb) {
    case Do:
        if (!wantLocal(option)) {
            appendCommand(out.reply, Wont, option);
            break;
        }
        // Our own WILL answered needs no answer; an unasked DO does.
        if (!state.local && !state.localRequested)
            appendCommand(out.reply, Will, option);
        state.localRequested = false;
        if (!state.local && option == OptionComPort)
            out.reports.push_back({Report::Kind::ComPortAccepted});
        state.local = true;
        break;
    case Dont:
        if (state.local || state.localRequested) {
            if (state.local)
                appendCommand(out.reply, Wont, option);
            if (option == OptionComPort) {
                m_refused = true;
                out.reports.push_back({Report::Kind::ComPortRefused});
            }
        }
        state.local = false;
        state.localRequested = false;
        break;
    case Will:
        if (!wantRemote(option)) {
            appendCommand(out.reply, Dont, option);
            break;
        }
        if (!state.remote && !state.remoteRequested)
            appendCommand(out.reply, Do, option);
        state.remoteRequested = false;
        state.remote = true;
        break;
    case Wont:
        if (state.remote)
            appendCommand(out.reply, Dont, option);
        state.remote = false;
        state.remoteRequested = false;
        break;
    default:
        break;
    }
}

void TelnetComPortCodec::subnegotiation(Received &out)
{
    if (m_sub.size() < 2 || quint8(m_sub.at(0)) != OptionComPort)
        return;
    const quint8 code = quint8(m_sub.at(1));
    if (code <= ServerOffset)
        return; // a client's request, or the server's signature: nothing to act on
    const quint8 command = quint8(code - ServerOffset);
    const QByteArrayView value = QByteArrayView(m_sub).sliced(2);
    switch (command) {
    case SetBaudRate: {
        if (value.size() != 4)
            return;
        const quint32 baud = quint32(quint8(value[0])) << 24 | quint32(quint8(value[1])) << 16 |
                             quint32(quint8(value[2])) << 8 | quint32(quint8(value[3]));
        out.reports.push_back({Report::Kind::Setting, command, baud});
        break;
    }
    case SetDataSize:
    case SetParity:
    case SetStopSize:
    case SetControl:
    case SetLineStateMask:
    case SetModemStateMask:
    case PurgeData:
        if (value.size() != 1)
            return;
        out.reports.push_back({Report::Kind::Setting, command, quint8(value[0])});
        break;
    case NotifyModemState:
        if (value.size() != 1)
            return;
        m_modemState = quint8(value[0]);
        out.reports.push_back({Report::Kind::ModemState, command, m_modemState});
        return;
    case FlowControlSuspend:
        m_flowSuspended = true;
        out.reports.push_back({Report::Kind::FlowSuspended, command});
        return;
    case FlowControlResume:
        m_flowSuspended = false;
        out.reports.push_back({Report::Kind::FlowResumed, command});
        return;
    default:
        return; // NOTIFY-LINESTATE and anything newer: nothing the tool shows
    }
    // The first answer to each setting asked decides it; SET-CONTROL's answers
    // to the output lines' requests are not about flow control.
    const quint32 answered = out.reports.back().value;
    for (Expected &setting : m_expected) {
        if (setting.command != command || setting.answered)
            continue;
        if (command == SetControl && answered > MaxFlowControlAnswer)
            return;
        setting.answered = true;
        setting.matched = answered == setting.value;
        return;
    }
}
