// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortAdvice.h"

#include "NetworkAddress.h"
#include "Operator.h"
#include "SensorLine.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString portWords(const QString &portName, const QString &devicePath)
{
    if (portName.isEmpty() || portName == devicePath)
        return Operator::shown(devicePath);
    return QStringLiteral("%1 (%2)").arg(Operator::shown(portName), Operator::shown(devicePath));
}

// A port on the network: tried again on a timer, nothing to plug in, no
// serial port of this system to pick instead.
bool onTheNetwork(const QString &devicePath)
{
    return NetworkAddress::isAddress(devicePath);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("PortAdvice", text);
}

// What happens next, as the last words of a sentence.
QString nextWords(PortAdvice::Next next, bool atStart, bool network = false)
{
    if (network && next == PortAdvice::Next::Wait)
        return tr("the tool tries again a second later, then less often (at most every 8 seconds), and "
                  "opens it as soon as it answers");
    switch (next) {
    case PortAdvice::Next::Wait:
        return atStart ? QStringLiteral("the tool waits for it and opens it as soon as it appears "
                                        "(plug the adapter in)")
                       : QStringLiteral("the tool opens it again as soon as it is back");
    case PortAdvice::Next::NeverWaitPty:
        return QStringLiteral("a pseudo-terminal's name goes to the next program that asks for one, so the "
                              "tool does not wait for it: start the tool again with the new one");
    case PortAdvice::Next::GiveUp:
        break;
    }
    return QStringLiteral("the tool goes on without it");
}

} // namespace

QString PortAdvice::because(PortError::Kind reason)
{
    switch (reason) {
    case PortError::Kind::Missing:
        return QStringLiteral("there is no such device");
    case PortError::Kind::NotSerial:
        return QStringLiteral("it is not a serial device");
    case PortError::Kind::Busy:
        return QStringLiteral("another program holds it (a terminal program, or ModemManager probing a "
                              "new adapter): close that program");
    case PortError::Kind::Forbidden:
#ifdef Q_OS_WIN
        return QStringLiteral("you may not open it");
#else
        return QStringLiteral("you may not open it: add yourself to the dialout group "
                              "(sudo usermod -aG dialout \"$USER\") and log in again");
#endif
    case PortError::Kind::Refused:
        return QStringLiteral("it refused the line settings (%1)").arg(SensorLine::settingsInWords());
    default:
        break;
    }
    return QStringLiteral("it could not be set up as a serial port");
}

QString PortAdvice::becauseOnTheNetwork(PortError::Kind reason)
{
    switch (reason) {
    case PortError::Kind::Missing:
        return tr("its name is not found, or nothing answers there (no server, a closed port, or the server "
                  "could not open its serial device)");
    case PortError::Kind::Refused:
        return tr("the server there answers but does not take the line settings (%1) over RFC 2217 (a raw "
                  "TCP port is tcp://)")
            .arg(SensorLine::settingsInWords());
    default:
        break;
    }
    return tr("it could not be set up as a serial port");
}

QString PortAdvice::openFailed(const QString &portName, const QString &devicePath, PortError::Kind reason,
                               Next next, const QList<PortListing::Port> &ports,
                               const PortHolders::Scan &holders)
{
    const QString program = Operator::program();
    if (onTheNetwork(devicePath)) {
        QStringList lines{QStringLiteral("cannot open the port %1: %2.")
                              .arg(portWords(portName, devicePath), becauseOnTheNetwork(reason))};
        if (next != Next::GiveUp)
            lines << QStringLiteral("%1: %2.").arg(program, nextWords(next, true, true));
        return lines.join(QLatin1Char('\n'));
    }
    QStringList lines{
        QStringLiteral("cannot open the port %1: %2.").arg(portWords(portName, devicePath), because(reason))};
    if (reason == PortError::Kind::Busy) {
        if (const QString held = heldBy(devicePath, holders, ports); !held.isEmpty())
            lines << held;
    }
    if (next != Next::GiveUp)
        lines << QStringLiteral("%1: %2.").arg(program, nextWords(next, true));
    if (ports.isEmpty()) {
        lines << PortListing::text(ports).trimmed(); // its words for none
    } else {
        lines << QStringLiteral("Serial ports on this system:");
        for (const PortListing::Port &port : ports)
            lines << QStringLiteral("  ") + PortListing::describe(port);
    }
    QString example = QStringLiteral(
#ifdef Q_OS_WIN
        "COM3"
#else
        "/dev/ttyUSB0"
#endif
    );
    for (const PortListing::Port &port : ports) {
        if (port.path != devicePath) {
            example = port.stableName.isEmpty() ? port.path : port.stableName;
            break;
        }
    }
    lines << QStringLiteral("Pick the sensor's port with --port, for instance: %1 --port %2")
                 .arg(program, Operator::shown(example));
    return lines.join(QLatin1Char('\n'));
}

QString PortAdvice::lost(const QString &devicePath, const QString &message, Next next)
{
    return QStringLiteral("lost the port %1 (%2); %3.")
        .arg(Operator::shown(devicePath), message, nextWords(next, false, onTheNetwork(devicePath)));
}

QString PortAdvice::back(const QString &devicePath)
{
    return QStringLiteral("the port %1 is back.").arg(Operator::shown(devicePath));
}

QString PortAdvice::stillUnavailable(const QString &devicePath, PortError::Kind reason,
                                     const PortHolders::Scan &holders, const QList<PortListing::Port> &ports)
{
    QString text = QStringLiteral("the port %1 is there again but does not open: %2; still waiting for it.")
                       .arg(Operator::shown(devicePath),
                            onTheNetwork(devicePath) ? becauseOnTheNetwork(reason) : because(reason));
    if (reason == PortError::Kind::Busy) {
        if (const QString held = heldBy(devicePath, holders, ports); !held.isEmpty())
            text += QLatin1Char('\n') + held;
    }
    return text;
}

QString PortAdvice::commandsDropped(const QString &devicePath)
{
    return QStringLiteral("the port %1 takes no commands (the device does not read them): each is dropped "
                          "after its write time-out until the line moves again.")
        .arg(Operator::shown(devicePath));
}

QString PortAdvice::commandsTakenAgain(const QString &devicePath)
{
    return QStringLiteral("the port %1 takes commands again.").arg(Operator::shown(devicePath));
}

QString PortAdvice::heldBy(const QString &devicePath, const PortHolders::Scan &holders,
                           const QList<PortListing::Port> &ports)
{
    if (!holders.looked)
        return {};
    const QString program = Operator::program();
    QStringList lines;
    bool modemManager = false;
    if (!holders.holders.isEmpty()) {
        QStringList names;
        for (const PortHolders::Holder &holder : holders.holders) {
            names << QStringLiteral("%1 (pid %2)").arg(holder.program).arg(holder.pid);
            modemManager |= holder.program == PortHolders::modemManagerName();
        }
        lines << QStringLiteral("%1: it is held by %2.").arg(program, names.join(QStringLiteral(", ")));
    } else if (holders.unseen > 0) {
        lines << QStringLiteral("%1: none of your programs has it open: another user's does (the system's "
                                "services among them), which only root may see.")
                     .arg(program);
        if (holders.modemManager) {
            modemManager = true;
            lines << QStringLiteral("%1: ModemManager runs (pid %2) and may be probing it.")
                         .arg(program)
                         .arg(holders.modemManager);
        }
    } else {
        lines << QStringLiteral("%1: no program has it open any more: try again.").arg(program);
    }
    if (modemManager) {
        const PortListing::Port *port = PortListing::find(ports, devicePath);
        if (!port || !port->vendorId || !port->productId) {
            lines << QStringLiteral(
                         "%1: ModemManager probes new serial adapters for modems; the port listing "
                         "gives no USB vendor and product ids for this port, so no udev rule with "
                         "ID_MM_DEVICE_IGNORE can be written for it here.")
                         .arg(program);
        } else {
            const auto hex = [](quint16 id) { return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')); };
            lines << QStringLiteral(
                         "%1: ModemManager probes new serial adapters for modems. To make it leave "
                         "this one alone, put the line below into /etc/udev/rules.d/99-attitude.rules, "
                         "run \"sudo udevadm control --reload\" and plug the adapter in again:")
                         .arg(program)
                  << QStringLiteral("ACTION==\"add|change|move|bind\", ATTRS{idVendor}==\"%1\", "
                                    "ATTRS{idProduct}==\"%2\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"")
                         .arg(hex(*port->vendorId), hex(*port->productId));
        }
    }
    return lines.join(QLatin1Char('\n'));
}
