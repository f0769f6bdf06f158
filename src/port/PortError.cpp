// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortError.h"

QString PortError::standardMessage(Kind kind)
{
    switch (kind) {
    case Kind::None:
        break;
    case Kind::Missing:
        return QStringLiteral("Попытка открыть несуществующий COM-порт");
    case Kind::Busy:
        return QStringLiteral("Порт занят другой программой");
    case Kind::Forbidden:
        return QStringLiteral("Нет прав доступа к порту: добавьте пользователя в группу dialout");
    case Kind::NotSerial:
    case Kind::Unusable:
        return QStringLiteral("Ошибка функции SetupComm");
    case Kind::Refused:
        return QStringLiteral("Ошибка функции SetCommState");
    case Kind::LineSwitch:
        return QStringLiteral("Ошибка функции EscapeCommFunction");
    case Kind::ModemStatus:
        return QStringLiteral("Ошибка функции GetCommModemStatus");
    case Kind::Write:
        return QStringLiteral("Ошибка записи в порт");
    case Kind::Read:
        return QStringLiteral("Ошибка чтения из порта");
    case Kind::Purge:
        return QStringLiteral("Ошибка функции PurgeComm");
    }
    return {};
}
