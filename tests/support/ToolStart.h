// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

// The tool as a child process of a test, with its frames logged on standard
// error (ATTITUDE_FRAME_LOG): its first frame says that it has opened its port,
// or given up on it, and drawn.
namespace ToolStart {

[[nodiscard]] inline QProcessEnvironment
withFrameLog(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
{
    environment.insert(QStringLiteral("ATTITUDE_FRAME_LOG"), QStringLiteral("1"));
    return environment;
}

// Whether what the tool said holds a line of its frame log.
[[nodiscard]] inline bool hasFrame(const QByteArray &said)
{
    return said.startsWith("frame ") || said.contains("\nframe ");
}

// What tool says on standard error from now until what it said satisfies done,
// it ends, or timeout ms pass.
template <typename Done> [[nodiscard]] QByteArray saidUntil(QProcess &tool, Done done, int timeout)
{
    QByteArray said;
    (void)QTest::qWaitFor(
        [&] {
            said += tool.readAllStandardError();
            return done(said) || tool.state() == QProcess::NotRunning;
        },
        timeout);
    return said;
}

// Starts program (the tool) with arguments, which name its port, in
// environment, and waits up to timeout ms for its first frame; false when it
// ended or drew none by then.
[[nodiscard]] inline bool
startTool(QProcess &tool, const QString &program, const QStringList &arguments, int timeout,
          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    tool.setProcessEnvironment(withFrameLog(environment));
    tool.start(program, arguments);
    return hasFrame(saidUntil(tool, hasFrame, timeout));
}

} // namespace ToolStart
