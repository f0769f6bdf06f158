#pragma once

#include "AutoSizeLabel.h"
#include "ChannelPacketParser.h"
#include "SensorDecoder.h"
#include "frmMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <vector>

// The end-to-end tests' side of the simulated sensor: a real attitude-sim process
// (SIM_EXECUTABLE) playing on a pseudo-terminal that a window of the tool in the
// test process opens by name, as it would a device, and what the window should
// show after the bytes the simulator sent.
inline constexpr int Timeout = 20000;

// The simulator as a process: its first line of output is the port's path, the
// lines after it the command packets it received.
class Simulator
{
public:
    explicit Simulator(const QTemporaryDir &dir) : m_dir(dir) {}
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString summaryPath() const { return m_dir.filePath("summary.json"); }
    QString recordPath() const { return m_dir.filePath("record.bin"); }

    // Starts it and waits for the path it plays on (with --port, the one given).
    bool start(const QStringList &options, bool printsPath = true)
    {
        m_process.start(SIM_EXECUTABLE,
                        QStringList{"--summary", summaryPath(), "--record", recordPath()} + options);
        if (!m_process.waitForStarted(Timeout))
            return false;
        if (!printsPath)
            return true;
        if (!QTest::qWaitFor([this] { return m_process.canReadLine(); }, Timeout))
            return false;
        m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return m_path.startsWith("/dev/");
    }
    QString path() const { return m_path; }
    QProcess &process() { return m_process; }

    // The command lines printed so far.
    QStringList commands()
    {
        m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        return m_output.split('\n', Qt::SkipEmptyParts);
    }

    // The summary as last written; empty before the first.
    QJsonObject summary() const
    {
        QFile file(summaryPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    bool sendingEnded() const { return summary().value("sending").isString(); }

    QByteArray recorded() const
    {
        QFile file(recordPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Waits until standard error has said text.
    bool said(const QString &text)
    {
        return QTest::qWaitFor(
            [&] {
                m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
                return m_errors.contains(text);
            },
            Timeout);
    }

    bool finished()
    {
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, Timeout);
    }

private:
    const QTemporaryDir &m_dir;
    QProcess m_process;
    QString m_path;
    QString m_output;
    QString m_errors;
};

// What the window should show after the bytes: a decoder of our own fed all of
// them, applied to the view's defaults and the stored captions.
struct Expected
{
    SensorDecoder decoder;
    ViewState view;
    std::array<QString, 7> captions{{{}, "- 00", "- 00", "- 00", "- 00", "- 00", "- 00"}};

    Expected(const QByteArray &bytes, const SensorDecoder::Settings &settings)
    {
        SensorReadings readings;
        decoder.feed(bytes, settings, readings);
        float *fields[7] = {nullptr,         &view.AngleX,    &view.AngleZ,   &view.AngleY,
                            &view.VertShift, &view.SideShift, &view.ViewAngle};
        const char *prefixes[7] = {"", "X: ", "Y: ", "Z: ", "Vert: ", "Centr: ", "Far: "};
        for (int c = 1; c <= SensorReadings::Channels; ++c) {
            if (!readings.applied(c))
                continue;
            *fields[c] = readings.value[std::size_t(c)];
            captions[std::size_t(c)] = prefixes[c] + QString::number(readings.caption[std::size_t(c)]);
        }
    }
};

inline std::array<QString, 7> captions(const TfrmGL &window)
{
    return {QString(),
            window.LabelX->text(),
            window.LabelY->text(),
            window.LabelZ->text(),
            window.LabelUp->text(),
            window.LabelLeft->text(),
            window.LabelFar->text()};
}

inline bool sameView(const ViewState &a, const ViewState &b)
{
    return a.AngleZ == b.AngleZ && a.AngleX == b.AngleX && a.AngleY == b.AngleY &&
           a.VertShift == b.VertShift && a.SideShift == b.SideShift && a.ViewAngle == b.ViewAngle;
}

inline bool sameHistories(const SensorDecoder &a, const SensorDecoder &b)
{
    for (int i = 0; i < MovingAverage::Size; ++i)
        if (a.historyX().entry(i) != b.historyX().entry(i) || a.historyZ().entry(i) != b.historyZ().entry(i))
            return false;
    return true;
}

inline SensorDecoder::Settings settingsOf(const TfrmGL &window)
{
    return {window.ScrollBarF->value(), window.ScrollBarCentrX->value(), window.ScrollBarCentrY->value(),
            window.ScrollBarCentrZ->value()};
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
