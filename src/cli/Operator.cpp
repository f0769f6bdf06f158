// SPDX-License-Identifier: GPL-3.0-or-later
#include "Operator.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

QString &programName()
{
    static QString name;
    return name;
}

} // namespace

void Operator::setProgram(const QString &name)
{
    programName() = name;
}

QString Operator::program()
{
    return programName().isEmpty() ? QCoreApplication::applicationName() : programName();
}

void Operator::say(const QString &message)
{
    qWarning().noquote() << program() + QStringLiteral(": ") + message;
}

QString Operator::shown(const QString &name)
{
    if (name.size() <= ShownNameLength)
        return name;
    qsizetype cut = ShownNameLength;
    // Never between the two halves of a character beyond the first plane.
    if (name.at(cut - 1).isHighSurrogate())
        --cut;
    qsizetype left = 0;
    for (qsizetype i = cut; i < name.size(); ++i) {
        if (!name.at(i).isLowSurrogate() || !name.at(i - 1).isHighSurrogate())
            ++left;
    }
    return name.left(cut) + QStringLiteral("... (%1 more characters)").arg(left);
}

QStringList Operator::shown(const QStringList &names)
{
    QStringList result;
    result.reserve(names.size());
    for (const QString &name : names)
        result.append(shown(name));
    return result;
}
