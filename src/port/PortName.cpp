// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortName.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString PortName::defaultName()
{
    return QStringLiteral("COM1");
}

QString PortName::devicePath(const QString &portName)
{
#ifdef Q_OS_WIN
    return portName;
#else
    if (portName.isEmpty() || portName.contains(QLatin1Char('/')))
        return portName;
    static const QRegularExpression comPort(QStringLiteral("^COM([1-9][0-9]{0,8})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPort.match(portName);
    if (match.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(match.captured(1).toInt() - 1);
    return QStringLiteral("/dev/") + portName;
#endif
}

QString PortName::stableNameFolder()
{
    return QStringLiteral("/dev/serial/by-id");
}

QString PortName::stableName(const QString &devicePath, const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(devicePath);
    Q_UNUSED(folder);
    return {};
#else
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    if (device.isEmpty())
        return {};
    const QFileInfoList links = QDir(folder).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == device)
            return link.absoluteFilePath();
    }
    return {};
#endif
}

bool PortName::isPseudoTerminal(const QString &devicePath)
{
#ifdef Q_OS_WIN
    Q_UNUSED(devicePath);
    return false;
#else
    // Linux and the BSDs keep them in /dev/pts; a relative name counts from here.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(devicePath));
    return path.startsWith(QLatin1String("/dev/pts/"));
#endif
}
