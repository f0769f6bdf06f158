// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SteadyState.h"
#include "ToolProcess.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The one way the benchmarks measure the tool on a sensor at a steady pace: the
// tool as its own process on attitude-sim playing rate packets a second, its cost
// measured once its first frame is drawn and the stream has settled
// (SteadyState). Benchmarks differ only in the tool's arguments after its port.
// Needs a QCoreApplication, for the simulator's process.
namespace StreamingTool {

struct Programs
{
    QString tool;
    QString simulator;
    QString workingDirectory; // the tool's: the folder that holds its aircraft
};

struct Run
{
    ToolProcess::Cost cost;
    qint64 peakResidentKiB = 0; // VmHWM at the end
    QStringList output;         // what the tool printed besides its frames
};

// Fills run and returns an empty string, or says what failed: no port from the
// simulator, no first frame, or a tool that ended while it was measured.
[[nodiscard]] QString measure(const Programs &programs, int rate, const QStringList &arguments, Run &run,
                              qint64 settleNs = SteadyState::SettleNs, qint64 measureNs = SteadyState::MeasureNs);

} // namespace StreamingTool
