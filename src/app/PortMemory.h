// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortChoice.h"
#include "SettingsFile.h"

#include <QList>
#include <QString>

#include <optional>

// The port the tool remembers from one run to the next, as "port" in the
// settings file. Only a serial device that the system's port listing knows is
// remembered, never a pseudo-terminal, and a USB adapter under its stable name
// (PortChoice::worthRemembering). A settings file that cannot be read remembers
// nothing and is never written over (SettingsFile says so).
class PortMemory
{
public:
    static constexpr SettingsFile::Key<QString> Port{"port", "the remembered port"};

    // The remembered port; empty when there is none or it cannot be read.
    [[nodiscard]] QString remembered();
    // Remembers portName if it is worth it, ports being the system's listing;
    // returns what is remembered from now on.
    QString remember(const QString &portName, const QList<PortListing::Port> &ports);
    // Forgets the remembered port; returns it, empty when there was none, and
    // nothing when the settings could not be read or written (said).
    [[nodiscard]] std::optional<QString> forget();
    // Where the settings are kept, for telling the user.
    [[nodiscard]] QString fileName() const { return m_settings.fileName(); }

private:
    SettingsFile m_settings;
};
