// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortMemory.h"

#include <QFileInfo>

QString PortMemory::remembered()
{
    return m_settings.value(Port).value_or(QString());
}

QString PortMemory::remember(const QString &portName, const QList<PortListing::Port> &ports)
{
    const QString name = worthRemembering(portName, ports);
    if (!name.isEmpty() && name != remembered())
        m_settings.setValue(Port, name);
    return remembered();
}

std::optional<QString> PortMemory::forget()
{
    const QString was = remembered();
    if (!m_settings.remove(Port))
        return std::nullopt;
    return was;
}

QString PortMemory::worthRemembering(const QString &portName, const QList<PortListing::Port> &ports,
                                     const QString &stableFolder)
{
    if (leadsToPseudoTerminal(portName))
        return {};
    const QString devicePath = PortName::devicePath(portName);
    const PortListing::Port *port = PortListing::find(ports, devicePath);
    if (!port)
        return {};
    const QString stable = PortName::stableName(devicePath, stableFolder);
    return stable.isEmpty() ? port->path : stable;
}

bool PortMemory::leadsToPseudoTerminal(const QString &portName)
{
    const QString devicePath = PortName::devicePath(portName);
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    // Looked at both as named and as the device a link there leads to.
    return PortName::isPseudoTerminal(devicePath) ||
           (!device.isEmpty() && PortName::isPseudoTerminal(device));
}

QString PortMemory::portToOpen(const QString &given, const QString &remembered)
{
    if (!given.isEmpty())
        return given;
    if (!remembered.isEmpty() && !leadsToPseudoTerminal(remembered))
        return remembered;
    return PortName::defaultName();
}
