// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortMemory.h"

QString PortMemory::remembered()
{
    return m_settings.value(Port).value_or(QString());
}

QString PortMemory::remember(const QString &portName, const QList<PortListing::Port> &ports)
{
    const QString name = PortChoice::worthRemembering(portName, ports);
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
