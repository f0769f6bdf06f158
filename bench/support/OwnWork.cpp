// SPDX-License-Identifier: GPL-3.0-or-later
#include "OwnWork.h"

#include "MonotonicClock.h"
#include "ProcessCost.h"
#include "SensorLine.h"
#include "ValueLogFile.h"

#include <QCoreApplication>

double OwnWork::logging(const QString &path)
{
    constexpr int Packets = Seconds * SensorLine::PacketsPerSecond;
    constexpr qint64 Pace = 1'000'000'000 / SensorLine::PacketsPerSecond;
    QString error;
    bool exists = false;
    const auto log = ValueLogFile::create(path, MonotonicClock::now(), {}, error, exists);
    if (!log)
        return -1;
    const qint64 start = MonotonicClock::now();
    qint64 spent = 0;
    for (int i = 0; i < Packets; ++i) {
        MonotonicClock::sleepUntil(start + i * Pace);
        // The flush timer runs from the event loop, as in the tool.
        const qint64 written = log->rowsWritten();
        qint64 pass = 0;
        ProcessCost::addOwnThreadCpuTime(pass, [] { QCoreApplication::processEvents(); });
        if (log->rowsWritten() != written)
            spent += pass;
        if (!ProcessCost::addOwnThreadCpuTime(
                spent, [&] { return log->add(MonotonicClock::now(), 1 + i % 6, quint8(i % 255), i % 255); }))
            return -1;
    }
    if (!ProcessCost::addOwnThreadCpuTime(spent, [&] { return log->finish(); }))
        return -1;
    return double(spent) / Packets;
}
