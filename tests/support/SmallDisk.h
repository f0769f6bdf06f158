// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <csignal>

#include <sys/resource.h>

// What reached a small disk. The test owns it, since a writer deletes its device
// when it stops.
struct DiskLog
{
    QByteArray written;
    int writes = 0;
};

// A disk with room for so many bytes: a write that does not fit fails whole, as
// the system's does when the disk is full, with the system's reason.
class SmallDisk : public QIODevice
{
public:
    SmallDisk(qint64 room, DiskLog &log) : m_room(room), m_log(log) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        ++m_log.writes;
        if (size > m_room - m_log.written.size()) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_log.written.append(data, size);
        return size;
    }

private:
    qint64 m_room;
    DiskLog &m_log;
};

// Files this process writes may grow to limit bytes while it lives, as on a real
// disk that fills up: the system cuts short the write that crosses it, with
// SIGXFSZ ignored, and fails the next with EFBIG.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        m_active = ::getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = limit;
        m_active = m_active && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    [[nodiscard]] bool active() const { return m_active; }

private:
    rlimit m_before = {};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};
