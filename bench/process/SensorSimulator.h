#pragma once

#include <QString>
#include <QStringList>

#include <thread>

#include <sys/types.h>

// The project's simulated sensor, attitude-sim, started on a pseudo-terminal of
// its own: it plays once the tool has opened that terminal, and ends when the
// tool closes it.
class SensorSimulator
{
public:
    SensorSimulator() = default;
    ~SensorSimulator();
    SensorSimulator(const SensorSimulator &) = delete;
    SensorSimulator &operator=(const SensorSimulator &) = delete;

    // Starts program with arguments; returns the path of its pseudo-terminal
    // (the first line it prints), or an empty string.
    QString start(const QString &program, const QStringList &arguments);
    // Ends it (SIGTERM) and waits for it.
    void stop();

private:
    pid_t m_pid = -1;
    std::thread m_reader;
};
