// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Files.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <type_traits>

#include <time.h>
#include <unistd.h>

// What Linux tells in /proc of what a running process costs, all its threads
// together: CPU time, context switches (each is a sleep ended, a wake-up, or a
// preemption) and memory. The one place tests and benchmarks read it, for
// another process or for their own (ownProcess()).
namespace ProcessCost {

// What a process's threads have used so far.
struct Usage
{
    qint64 cpu = 0;      // ns
    qint64 switches = 0; // context switches

    [[nodiscard]] Usage operator-(const Usage &earlier) const
    {
        return {cpu - earlier.cpu, switches - earlier.switches};
    }
};

[[nodiscard]] inline qint64 ownProcess()
{
    return ::getpid();
}

// The calling thread's id, as /proc/PID/task names it.
[[nodiscard]] inline qint64 ownThread()
{
    return ::gettid();
}

// The number after "key:" in a /proc status file.
[[nodiscard]] inline qint64 statusField(const QByteArray &status, const QByteArray &key)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// A memory figure of the process's status in KiB: "VmHWM" (peak resident),
// "VmRSS" (resident now), "RssAnon" (of which anonymous).
[[nodiscard]] inline qint64 memoryKiB(qint64 pid, const QByteArray &key)
{
    return statusField(fileContents(QStringLiteral("/proc/%1/status").arg(pid)), key);
}

// Peak resident memory so far (VmHWM), in KiB.
[[nodiscard]] inline qint64 peakResidentKiB(qint64 pid)
{
    return memoryKiB(pid, "VmHWM");
}

// CPU time and context switches of all the process's threads now but those
// named in leaveOut (a benchmark's own threads beside the tool's). CPU time is
// schedstat's first field, exact where stat's ticks are 10 ms coarse.
[[nodiscard]] inline Usage usage(qint64 pid, const QList<qint64> &leaveOut = {})
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    Usage total;
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (leaveOut.contains(task.toLongLong()))
            continue;
        const QString folder = tasks + QLatin1Char('/') + task;
        total.cpu += fileContents(folder + QStringLiteral("/schedstat")).split(' ').value(0).toLongLong();
        const QByteArray status = fileContents(folder + QStringLiteral("/status"));
        total.switches += statusField(status, "voluntary_ctxt_switches") +
                          statusField(status, "nonvoluntary_ctxt_switches");
    }
    return total;
}

// CPU time of all its threads now, in ns.
[[nodiscard]] inline qint64 cpuTime(qint64 pid)
{
    return usage(pid).cpu;
}

// Context switches of all its threads now.
[[nodiscard]] inline qint64 contextSwitches(qint64 pid)
{
    return usage(pid).switches;
}

// CPU time of the calling thread now, in ns, exact to the call: for timing a
// piece of work on this thread, which /proc gives only as of the thread's last
// switch.
[[nodiscard]] inline qint64 ownThreadCpuTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs call() and adds the calling thread's CPU time it took to spent; returns
// what call returned.
template <typename Call> auto addOwnThreadCpuTime(qint64 &spent, Call &&call)
{
    const qint64 before = ownThreadCpuTime();
    if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
        call();
        spent += ownThreadCpuTime() - before;
    } else {
        auto result = call();
        spent += ownThreadCpuTime() - before;
        return result;
    }
}

} // namespace ProcessCost
