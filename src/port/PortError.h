// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PortHolders.h"

#include <QMetaType>
#include <QString>

// A failure of the sensor's port, as a value: what went wrong (kind) and the
// operator's message, in Russian, as the error box shows it. A default-made one
// is no failure. Every kind has its standard message; a port may give another.
class PortError
{
public:
    enum class Kind
    {
        None,
        // Opening.
        Missing,   // no such device, or a name that cannot be one
        NotSerial, // something that is no serial device: a file, a folder, /dev/null
        Busy,      // another program holds it
        Forbidden, // the user may not open it
        Refused,   // it opened, and refused the line settings
        Unusable,  // it could not be set up as a serial port for another reason
        // An open port.
        LineSwitch,  // an output line could not be switched, or the port is not open
        ModemStatus, // the input lines could not be read, or the port is not open
        Write,       // the bytes were refused, or the port is not open
        Read,        // receiving failed: the link is lost
        Purge,       // the queues could not be cleared when closing
    };

    PortError() = default;
    explicit PortError(Kind kind) : m_kind(kind), m_message(standardMessage(kind)) {}
    PortError(Kind kind, const QString &message) : m_kind(kind), m_message(message) {}

    // The operator's message for kind; empty for None.
    [[nodiscard]] static QString standardMessage(Kind kind);

    [[nodiscard]] bool failed() const { return m_kind != Kind::None; }
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString &message() const { return m_message; }

    // Busy: who held the port when it was refused, as far as the system showed it.
    [[nodiscard]] const PortHolders::Scan &holders() const { return m_holders; }
    void setHolders(const PortHolders::Scan &holders) { m_holders = holders; }

private:
    Kind m_kind = Kind::None;
    QString m_message;
    PortHolders::Scan m_holders;
};

Q_DECLARE_METATYPE(PortError)
