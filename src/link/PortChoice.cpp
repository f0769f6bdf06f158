// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortChoice.h"

#include "NetworkAddress.h"

#include <QFileInfo>

QList<PortListing::Port> PortChoice::available()
{
    return PortListing::available();
}

QString PortChoice::listing()
{
    return PortListing::text(PortListing::available());
}

QString PortChoice::defaultName()
{
    return PortName::defaultName();
}

bool PortChoice::leadsToPseudoTerminal(const QString &portName)
{
    if (NetworkAddress::isAddress(portName))
        return false;
    const QString devicePath = PortName::devicePath(portName);
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    // Looked at both as named and as the device a link there leads to.
    return PortName::isPseudoTerminal(devicePath) ||
           (!device.isEmpty() && PortName::isPseudoTerminal(device));
}

QString PortChoice::worthRemembering(const QString &portName, const QList<PortListing::Port> &ports,
                                     const QString &stableFolder)
{
    // A port on the network is kept as written out again; nothing lists them.
    if (NetworkAddress::isAddress(portName)) {
        const std::optional<NetworkAddress> address = NetworkAddress::parse(portName);
        return address && address->namesPort() ? address->toString() : QString();
    }
    if (leadsToPseudoTerminal(portName))
        return {};
    const QString devicePath = PortName::devicePath(portName);
    const PortListing::Port *port = PortListing::find(ports, devicePath);
    if (!port)
        return {};
    const QString stable = PortName::stableName(devicePath, stableFolder);
    return stable.isEmpty() ? port->path : stable;
}

QString PortChoice::toOpen(const QString &given, const QString &remembered)
{
    if (!given.isEmpty())
        return given;
    if (!remembered.isEmpty() && !leadsToPseudoTerminal(remembered))
        return remembered;
    return defaultName();
}
