#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal made for one benchmark: the tool opens slavePath() as its
// serial port, the benchmark plays the sensor on the master side. Never a
// terminal of the machine.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    [[nodiscard]] bool isValid() const { return m_master != -1; }
    [[nodiscard]] QString slavePath() const { return m_slavePath; }
    [[nodiscard]] int master() const { return m_master; }

    // Writes all of bytes to the master, blocking until the line has taken them.
    bool write(const QByteArray &bytes);
    // Bytes that have reached the port's side and wait there to be read.
    [[nodiscard]] int waitingAtPort() const;
    // Reads and drops what the tool has sent, so that it never fills the line.
    void drain();

private:
    int m_master = -1;
    // Held open so that the port's side can be looked at (and so that the pair
    // lives on while the tool opens and closes its own end).
    int m_slave = -1;
    QString m_slavePath;
};
