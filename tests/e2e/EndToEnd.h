// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelPacketParser.h"
#include "ErrorCapture.h"
#include "Files.h"
#include "FormLayout.h"
#include "SensorChannels.h"
#include "SensorDecoder.h"
#include "SensorLink.h"
#include "SimulatorProcess.h"
#include "frmMain.h"

#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>
#include <vector>

// The end-to-end tests' side of the simulated sensor: a real attitude-sim process
// (SIM_EXECUTABLE) playing on a pseudo-terminal that the tool in the test process
// (its link, or its whole window where the window is what a test is about) opens
// by name, as it would a device, and what should show after the bytes the
// simulator sent.
inline constexpr int Timeout = 20000;

// The simulator as these tests run it: every run writes its summary and a record
// of every byte it sent into the test's folder.
class Simulator : public SimulatorProcess
{
public:
    explicit Simulator(const QTemporaryDir &dir) : m_dir(dir) {}

    QString summaryPath() const { return m_dir.filePath("summary.json"); }
    QString recordPath() const { return m_dir.filePath("record.bin"); }

    // Starts it and waits for the path it plays on (with --port, the one given).
    bool start(const QStringList &options, bool printsPath = true)
    {
        return SimulatorProcess::start(
            SIM_EXECUTABLE, QStringList{"--summary", summaryPath(), "--record", recordPath()} + options,
            printsPath, Timeout);
    }

    QJsonObject summary() const { return SimulatorProcess::summary(summaryPath()); }
    bool sendingEnded() const { return SimulatorProcess::sendingEnded(summary()); }

    QByteArray recorded() const { return fileContents(recordPath()); }

private:
    const QTemporaryDir &m_dir;
};

// What the read-outs and the view show after packets: the view state from its
// defaults, and each read-out's caption from the stored one (FormLayout).
struct Shown
{
    ViewState view;
    std::array<QString, SensorChannels::Count + 1> captions;

    Shown()
    {
        for (const SensorChannels::Channel &channel : SensorChannels::All)
            captions[std::size_t(channel.number)] =
                QString::fromUtf8(FormLayout::find(channel.label)->caption);
    }
    void apply(const AppliedPacket &packet)
    {
        const SensorChannels::Channel &channel = SensorChannels::of(packet.channel);
        view.*channel.field = packet.value;
        captions[std::size_t(channel.number)] = SensorChannels::caption(channel, packet.shown);
    }
    // What a window shows now.
    static Shown by(const TfrmGL &window)
    {
        Shown shown;
        shown.view = window.viewState();
        for (const SensorChannels::Channel &channel : SensorChannels::All)
            shown.captions[std::size_t(channel.number)] = window.control<QLabel>(channel.label)->text();
        return shown;
    }
    friend bool operator==(const Shown &a, const Shown &b)
    {
        return a.view == b.view && a.captions == b.captions;
    }
};

// What a window should show after the bytes: a decoder of our own fed all of
// them in one piece.
struct Expected
{
    SensorDecoder decoder;
    Shown shown;

    Expected(const QByteArray &bytes, const SensorDecoder::Settings &settings)
    {
        decoder.feed(bytes, settings, [this](const AppliedPacket &packet) { shown.apply(packet); });
    }
};

// What a link's readings would show, kept as they come, and how often it was
// lost: the end-to-end tests that are not about the window watch the link alone.
class LinkWatch
{
public:
    explicit LinkWatch(SensorLink &link)
        : m_applied(QObject::connect(&link, &SensorLink::readingsApplied,
                                     [this](const SensorLink::Batch &batch) {
                                         for (const AppliedPacket &packet : batch.packets)
                                             m_shown.apply(packet);
                                     })),
          m_lost(QObject::connect(&link, &SensorLink::linkLost,
                                  [this](const PortError &error) { m_losses.append(error.message()); }))
    {}
    ~LinkWatch()
    {
        QObject::disconnect(m_applied);
        QObject::disconnect(m_lost);
    }
    LinkWatch(const LinkWatch &) = delete;
    LinkWatch &operator=(const LinkWatch &) = delete;

    [[nodiscard]] const Shown &shown() const { return m_shown; }
    [[nodiscard]] const std::array<QString, SensorChannels::Count + 1> &captions() const
    {
        return m_shown.captions;
    }
    // The messages of the link's losses, in order.
    [[nodiscard]] const QStringList &losses() const { return m_losses; }

private:
    Shown m_shown;
    QStringList m_losses;
    QMetaObject::Connection m_applied;
    QMetaObject::Connection m_lost;
};

inline std::array<QString, SensorChannels::Count + 1> captions(const TfrmGL &window)
{
    return Shown::by(window).captions;
}

inline bool sameHistories(const SensorDecoder &a, const SensorDecoder &b)
{
    for (int i = 0; i < MovingAverage::Size; ++i)
        if (a.historyX().entry(i) != b.historyX().entry(i) || a.historyZ().entry(i) != b.historyZ().entry(i))
            return false;
    return true;
}

// The stored trims, as a window's link starts with them, and averages 100 long,
// so that they hold every value of a run.
inline void averageOver100(SensorLink &link)
{
    link.setWindowLength(100);
    link.setTrimX(FormLayout::find("ScrollBarCentrX")->range.position);
    link.setTrimY(FormLayout::find("ScrollBarCentrY")->range.position);
    link.setTrimZ(FormLayout::find("ScrollBarCentrZ")->range.position);
}

// The values of channel's packets in bytes, in order.
inline std::vector<int> valuesOf(const QByteArray &bytes, int channel)
{
    std::vector<int> values;
    ChannelPacketParser parser;
    parser.feed(bytes, [&](const ChannelPacketParser::Packet &p) {
        if (p.channel == channel)
            values.push_back(p.value);
    });
    return values;
}

// The fixture of every end-to-end test: a fresh folder for each test function and
// the error box replaced, with nothing kept from the function before.
class EndToEndTest : public QObject
{
    Q_OBJECT

protected:
    ErrorCapture m_errors;
    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_errors.clear();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
};
