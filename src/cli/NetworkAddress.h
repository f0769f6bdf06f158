// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// A place on the network as a command line names it: SCHEME://HOST:PORT.
//
//   tcp://HOST:PORT      a serial line as a raw stream of its bytes
//   rfc2217://HOST:PORT  a serial line over Telnet with its settings and modem lines
//   udp://HOST:PORT      readings sent on as JSON datagrams
//   osc://HOST:PORT      readings sent on as OSC bundles over UDP
//
// The scheme is read in any case. HOST is a name, an IPv4 address or an IPv6
// address in brackets ([::1]); it has no default. A name is at most 253
// characters in labels of 1 to 63 letters, digits, '-' or '_', as DNS takes
// them; a name in another script is taken in its ASCII (punycode) form. PORT is
// 1 to 65535 in decimal. Nothing may follow the port. Whether HOST resolves is
// not looked at here: that is a lookup, made where the address is used.
class NetworkAddress
{
public:
    enum class Scheme
    {
        Tcp,
        Rfc2217,
        Udp,
        Osc,
    };

    // Whether text is meant as an address rather than a device's name: it
    // starts with letters and "://". Such a text is never looked for in /dev.
    [[nodiscard]] static bool isAddress(QStringView text);
    // The address text gives, or none with error set to what is wrong with it,
    // for the user, naming the part that is wrong (the text itself is not
    // repeated: the caller names the option).
    [[nodiscard]] static std::optional<NetworkAddress> parse(const QString &text, QString *error = nullptr);

    [[nodiscard]] Scheme scheme() const { return m_scheme; }
    // Whether it names a serial line's port (tcp://, rfc2217://), or a place
    // readings are sent to (udp://, osc://).
    [[nodiscard]] bool namesPort() const { return m_scheme == Scheme::Tcp || m_scheme == Scheme::Rfc2217; }
    [[nodiscard]] bool namesDestination() const { return !namesPort(); }
    // The scheme as written in an address: "tcp", "rfc2217", "udp", "osc".
    [[nodiscard]] static QString schemeName(Scheme scheme);
    // A name (in ASCII) or an address, without brackets.
    [[nodiscard]] QString host() const { return m_host; }
    [[nodiscard]] quint16 port() const { return m_port; }
    // The address written out again: the scheme in lower case, an IPv6 host in brackets.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const NetworkAddress &a, const NetworkAddress &b)
    {
        return a.m_scheme == b.m_scheme && a.m_host == b.m_host && a.m_port == b.m_port;
    }

private:
    Scheme m_scheme = Scheme::Tcp;
    QString m_host;
    quint16 m_port = 0;
};
