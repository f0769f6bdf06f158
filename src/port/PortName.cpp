#include "PortName.h"

#include <QRegularExpression>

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
        return uartPath(match.captured(1).toInt() - 1);
    return QStringLiteral("/dev/") + portName;
#endif
}

QString PortName::uartPath(int index)
{
    return QStringLiteral("/dev/ttyS%1").arg(index);
}
