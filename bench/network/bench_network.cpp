// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor on the network. The part "sending": what sending every reading on
// to two destinations (one as JSON, one as OSC, as --send does) costs the tool
// at the line's limit, its own calls timed alone on this thread as the log's
// are, against the link's own work on the same packets, in turns: both are
// mostly system calls (a datagram each destination; a read and the wake-up
// that brings it), whose price the machine sets.
#include "BenchCommandLine.h"
#include "BenchFolder.h"
#include "InTurns.h"
#include "MonotonicClock.h"
#include "NetworkAddress.h"
#include "OwnWork.h"
#include "PacedWriter.h"
#include "ProcessCost.h"
#include "PtyPeer.h"
#include "ReadingsSender.h"
#include "ResultTable.h"
#include "SensorLine.h"
#include "SensorLink.h"

#include "EventLoop.h"

#include <QCoreApplication>
#include <QUdpSocket>

#include <cstdio>
#include <optional>
#include <vector>

using ResultTable::Goal;
using ResultTable::info;
using ResultTable::ratioRow;

namespace {

constexpr int LineRate = SensorLine::PacketsPerSecond;

int failure(const QString &what)
{
    std::fprintf(stderr, "bench_network: %s\n", qPrintable(what));
    return 1;
}

// The CPU time, in ns, that sending one packet's reading to a JSON and an OSC
// destination takes at the line's limit, the sender's calls alone: datagrams to
// two local receivers, which take them between packets, untimed, as programs
// reading them would. -1 when the receivers could not be had.
double sendingWork()
{
    constexpr int Packets = OwnWork::Seconds * LineRate;
    constexpr qint64 Pace = 1'000'000'000 / LineRate;
    QUdpSocket json;
    QUdpSocket osc;
    if (!json.bind(QHostAddress::LocalHost, 0) || !osc.bind(QHostAddress::LocalHost, 0))
        return -1;
    ReadingsSender sender(MonotonicClock::now());
    for (const QString &destination : {QStringLiteral("udp://127.0.0.1:%1").arg(json.localPort()),
                                       QStringLiteral("osc://127.0.0.1:%1").arg(osc.localPort())}) {
        const std::optional<NetworkAddress> address = NetworkAddress::parse(destination);
        if (!address || !sender.addDestination(*address))
            return -1;
    }
    const qint64 start = MonotonicClock::now();
    qint64 spent = 0;
    for (int i = 0; i < Packets; ++i) {
        MonotonicClock::sleepUntil(start + i * Pace);
        ProcessCost::addOwnThreadCpuTime(
            spent, [&] { sender.send(MonotonicClock::now(), 1 + i % 6, quint8(i % 255), i % 255); });
        for (QUdpSocket *receiver : {&json, &osc}) {
            while (receiver->hasPendingDatagrams())
                (void)receiver->readDatagram(nullptr, 0);
        }
    }
    for (const auto &destination : sender.destinations()) {
        if (destination->sent() != quint64(Packets))
            return -1;
    }
    return double(spent) / Packets;
}

// The CPU time, in ns, the link spends on one packet at the line's limit: a
// SensorLink of its own on a pseudo-terminal, a writer thread playing the
// sensor's packets at the line's pace; everything this thread spends meanwhile
// (the event loop's passes that bring the bytes, reading, decoding, the
// readings' signal) over the packets. -1 when the port did not open or a
// packet was lost.
double linkWork()
{
    constexpr int Packets = OwnWork::Seconds * LineRate;
    PtyPeer pty;
    if (!pty.isValid())
        return -1;
    SensorLink link(pty.slavePath());
    quint64 applied = 0;
    QObject::connect(&link, &SensorLink::readingsApplied,
                     [&applied](const SensorLink::Batch &batch) { applied += batch.packets.size(); });
    if (link.open().failed())
        return -1;
    PacedWriter writer(pty.master(), LineRate, Packets,
                       [](int i) { return QByteArray("\xff") + char(1 + i % 6) + char(i % 255); });
    runFor(100);
    const qint64 start = MonotonicClock::now() + 50'000'000;
    const qint64 before = ProcessCost::ownThreadCpuTime();
    writer.start(start);
    if (!runUntil([&] { return applied == quint64(Packets); }, OwnWork::Seconds * 1000 + 5000))
        return -1;
    const qint64 spent = ProcessCost::ownThreadCpuTime() - before;
    writer.join();
    return double(spent) / Packets;
}

QString microseconds(const std::vector<double> &cores)
{
    QStringList shown;
    for (const double value : cores)
        shown << QString::number(value / LineRate * 1e6, 'f', 2);
    return shown.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("What the sensor on the network costs."));
    BenchCommandLine::Parts parts(options, {QStringLiteral("sending")});
    BenchCommandLine::parse(options);
    parts.read(options);
    const BenchFolder dir;

    // Less than one point of a core added at the line's limit, 31 us a packet,
    // against the link's 96 to 141 us on the development machine (gVisor, where
    // a system call costs several microseconds), the largest ratio of a round
    // that met it 0.281x, rounded up.
    constexpr double SendingOverLink = 0.30;

    if (parts.runs(QStringLiteral("sending"))) {
        enum Side
        {
            Link,
            Sending,
            Logging,
        };
        InTurns turns({QStringLiteral("the link's own work"), QStringLiteral("sending's own work"),
                       QStringLiteral("the log's own work")},
                      {Link});
        int files = 0;
        const bool ran = turns.run([&](int side, int) -> std::optional<double> {
            double ns = -1;
            if (side == Link)
                ns = linkWork();
            else if (side == Sending)
                ns = sendingWork();
            else
                ns = OwnWork::logging(dir.filePath(QStringLiteral("log-%1.csv").arg(files++)));
            return ns < 0 ? std::nullopt : std::optional<double>(ns * LineRate / 1e9);
        });
        if (!ran)
            return failure(
                QStringLiteral("the link lost packets, no datagram went out, or no file to log to"));
        ResultTable::part("sending");
        info(QStringLiteral("The link's own work at %1 packets/s, each round (us a packet)").arg(LineRate),
             microseconds(turns.values(Link)));
        info(QStringLiteral("The log's own work at %1 rows/s, each round (us a row)").arg(LineRate),
             microseconds(turns.values(Logging)));
        info(QStringLiteral(
                 "Sending's own work to a JSON and an OSC destination at %1 packets/s, each round (us "
                 "a packet)")
                 .arg(LineRate),
             microseconds(turns.values(Sending)));
        ratioRow(QStringLiteral("Sending to two destinations' own work against the link's own work at %1 "
                                "packets/s, in turns")
                     .arg(LineRate),
                 turns.pairs(Sending, Link), Goal::atMost(SendingOverLink, "x"));
    }
    return 0;
}
