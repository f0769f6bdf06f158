// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetworkAddress.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

namespace {

constexpr int MaxNameLength = 253;
constexpr int MaxLabelLength = 63;

QString tr(const char *text)
{
    return QCoreApplication::translate("NetworkAddress", text);
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// An IPv6 address as far as its characters go; the network library reads it fully.
bool isIpv6Text(QStringView text)
{
    static const QRegularExpression ipv6(
        QStringLiteral("^[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*(%[A-Za-z0-9_.-]+)?$"));
    return ipv6.match(text.toString()).hasMatch();
}

bool checkName(const QString &ascii, QString *error)
{
    QStringView name = ascii;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.size() > MaxNameLength)
        return fail(
            error,
            tr("the host name has %1 characters: a name has at most %2").arg(name.size()).arg(MaxNameLength));
    for (QStringView label : name.split(QLatin1Char('.'))) {
        if (label.isEmpty())
            return fail(error, tr("the host name has an empty part between its dots"));
        if (label.size() > MaxLabelLength)
            return fail(error, tr("a part of the host name between dots has %1 characters: at most %2")
                                   .arg(label.size())
                                   .arg(MaxLabelLength));
        for (QChar c : label) {
            const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                 (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                                 (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                                 c == QLatin1Char('_');
            if (!allowed)
                return fail(error, tr("the host name holds a character a name cannot have"));
        }
    }
    return true;
}

} // namespace

bool NetworkAddress::isAddress(QStringView text)
{
    static const QRegularExpression start(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return start.match(text.toString()).hasMatch();
}

QString NetworkAddress::schemeName(Scheme scheme)
{
    switch (scheme) {
    case Scheme::Tcp:
        return QStringLiteral("tcp");
    case Scheme::Rfc2217:
        return QStringLiteral("rfc2217");
    case Scheme::Udp:
        return QStringLiteral("udp");
    case Scheme::Osc:
        return QStringLiteral("osc");
    }
    return {};
}

std::optional<NetworkAddress> NetworkAddress::parse(const QString &text, QString *error)
{
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    if (!isAddress(text) || separator < 0) {
        fail(error, tr("an address is SCHEME://HOST:PORT"));
        return std::nullopt;
    }
    NetworkAddress address;
    const QString scheme = text.left(separator).toLower();
    const Scheme schemes[] = {Scheme::Tcp, Scheme::Rfc2217, Scheme::Udp, Scheme::Osc};
    bool known = false;
    for (Scheme candidate : schemes) {
        if (schemeName(candidate) == scheme) {
            address.m_scheme = candidate;
            known = true;
        }
    }
    if (!known) {
        fail(error, tr("%1:// is no kind of address the tool knows: tcp://, rfc2217://, udp:// or osc://")
                        .arg(scheme.left(32)));
        return std::nullopt;
    }

    QStringView rest = QStringView(text).mid(separator + 3);
    QStringView host;
    QStringView afterHost;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) {
            fail(error, tr("an IPv6 address in brackets lacks its closing bracket"));
            return std::nullopt;
        }
        host = rest.mid(1, close - 1);
        afterHost = rest.mid(close + 1);
        if (!isIpv6Text(host)) {
            fail(error, tr("what stands in brackets is no IPv6 address"));
            return std::nullopt;
        }
        address.m_host = host.toString();
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        host = colon < 0 ? rest : rest.left(colon);
        afterHost = colon < 0 ? QStringView() : rest.mid(colon);
        if (host.contains(QLatin1Char(':'))) {
            fail(error, tr("an IPv6 address is written in brackets: [::1]:PORT"));
            return std::nullopt;
        }
        if (host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')) ||
            host.contains(QLatin1Char('?')) || host.contains(QLatin1Char('#'))) {
            fail(error, tr("an address is SCHEME://HOST:PORT, with nothing after the port"));
            return std::nullopt;
        }
        if (host.isEmpty()) {
            fail(error, tr("the address names no host: SCHEME://HOST:PORT, for instance localhost"));
            return std::nullopt;
        }
        // A name in another script goes to the resolver as DNS has it.
        address.m_host = QString::fromLatin1(QUrl::toAce(host.toString()));
        if (address.m_host.isEmpty() && !host.isEmpty())
            address.m_host = host.toString();
        if (!checkName(address.m_host, error))
            return std::nullopt;
    }
    if (address.m_host.isEmpty()) {
        fail(error, tr("the address names no host: SCHEME://HOST:PORT, for instance localhost"));
        return std::nullopt;
    }

    if (!afterHost.startsWith(QLatin1Char(':')) || afterHost.size() == 1) {
        fail(error, tr("the address names no port: SCHEME://HOST:PORT"));
        return std::nullopt;
    }
    const QStringView digits = afterHost.mid(1);
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            fail(error, tr("the port is a number from 1 to 65535, with nothing after it"));
            return std::nullopt;
        }
    }
    bool number = false;
    const qulonglong port = digits.size() <= 6 ? digits.toULongLong(&number) : 0;
    if (!number || port < 1 || port > 65535) {
        fail(error, tr("the port is a number from 1 to 65535"));
        return std::nullopt;
    }
    address.m_port = quint16(port);
    return address;
}

QString NetworkAddress::toString() const
{
    const QString host =
        m_host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host;
    return schemeName(m_scheme) + QLatin1String("://") + host + QLatin1Char(':') + QString::number(m_port);
}
