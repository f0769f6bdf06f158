/*
 * Runs a child process with its standard output on a pipe and hands back the first line it prints.
 * A thread then drains the pipe until end of file, which normally comes when the child dies. A
 * running child must be stopped before another start(), since assigning over a joinable
 * std::thread terminates the program.
 */
#include "SensorSimulator.h"

#include "SpawnArguments.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

SensorSimulator::~SensorSimulator()
{
    stop();
}

QString SensorSimulator::start(const QString &program, const QStringList &arguments)
{
    int output[2];
    // Close-on-exec keeps both ends out of the child; the copy dup2 makes as descriptor 1 stays
    // open.
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {};
    SpawnArguments spawned(program, arguments);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // What it says about its playing would mix with the table.
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = ::posix_spawn(&m_pid, spawned.program(), &actions, nullptr, spawned.argv(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (failed != 0) {
        ::close(output[0]);
        // A failed spawn leaves the pid unspecified, and stop() signals any positive value.
        m_pid = -1;
        return {};
    }

    QByteArray line;
    for (;;) {
        pollfd ready = {output[0], POLLIN, 0};
        // The ten seconds apply to each byte, not the whole line.
        if (::poll(&ready, 1, 10000) != 1)
            break;
        char c = 0;
        const ssize_t n = ::read(output[0], &c, 1);
        if (n == -1 && errno == EINTR)
            continue;
        if (n != 1 || c == '\n')
            break;
        line.append(c);
    }
    // The rest (command packets the tool sends back, if any) is read and dropped,
    // so that the simulator never blocks on a full pipe.
    m_reader = std::thread([descriptor = output[0]] {
        char buffer[4096];
        while (::read(descriptor, buffer, sizeof buffer) > 0) {
        }
        ::close(descriptor);
    });
    return QString::fromLocal8Bit(line);
}

void SensorSimulator::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // Joined after the kill, because the reader blocks while the child holds the pipe open.
    if (m_reader.joinable())
        m_reader.join();
}
