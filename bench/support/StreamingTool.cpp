// SPDX-License-Identifier: GPL-3.0-or-later
#include "StreamingTool.h"

#include "SimulatorProcess.h"

namespace StreamingTool {

QString measure(const Programs &programs, int rate, const QStringList &arguments, Run &run, qint64 settleNs,
                qint64 measureNs)
{
    // What it says about its playing would mix with the table.
    SimulatorProcess simulator(SimulatorProcess::Errors::Dropped);
    if (!simulator.start(programs.simulator, {QStringLiteral("--rate"), QString::number(rate)}))
        return QStringLiteral("the simulator gave no port");
    ToolProcess tool;
    const bool drawn =
        tool.start(programs.tool, QStringList{QStringLiteral("--port"), simulator.path()} + arguments,
                   programs.workingDirectory) >= 0 &&
        tool.waitForFirstFrame(20000) >= 0;
    if (drawn)
        run.cost = tool.settledCost(settleNs, measureNs);
    const bool ran = drawn && tool.running();
    run.peakResidentKiB = tool.peakResidentKiB();
    run.output = tool.otherOutput();
    tool.stop();
    if (!drawn)
        return QStringLiteral("the tool showed no frame");
    return ran ? QString() : QStringLiteral("the tool ended while streaming");
}

} // namespace StreamingTool
