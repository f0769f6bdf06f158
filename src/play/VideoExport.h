// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModelMesh.h"
#include "RecordingIndex.h"
#include "RecordingReader.h"
#include "SensorDecoder.h"
#include "VideoWriter.h"
#include "ViewScene.h"
#include "ViewState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class OffscreenView;

// A recording's view as a video: frame k shows the state after every packet
// that came at or before from + k / fps seconds of the recording (the first
// frame's state computed exactly from the index), drawn offscreen as the
// window draws it, with the six read-outs and the recording's time in a band
// along the bottom, text drawn at the video's own size. Frames are made as fast
// as the machine draws and the writer takes them, not in real time, a few at
// a time on the event loop, so that a window stays responsive and can cancel.
//
// GUI thread only.
class VideoExport : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString recording; // the file, as the index was made of it
        std::shared_ptr<const RecordingIndex> index;
        qint64 fromNs = 0;
        std::optional<qint64> toNs; // none: to the last packet
        SensorDecoder::Settings settings;
        std::shared_ptr<const ModelMesh> model;
        bool axesShown = false;
        ViewScene::AxisLabels axisLabels;
        VideoWriter::Options video;
    };

    explicit VideoExport(QObject *parent = nullptr);
    ~VideoExport() override;

    // The frames a span of the recording makes at fps: one at its start, then
    // one each 1/fps s before its end, at least one.
    [[nodiscard]] static int frameCount(qint64 fromNs, qint64 toNs, int fps);

    // Checks the options and begins; false, with error set, when it cannot.
    [[nodiscard]] bool start(const Options &options, QString &error);
    // Stops, and removes what was written; finished says so.
    void cancel();

    [[nodiscard]] int frames() const { return m_frames; }
    [[nodiscard]] int framesDone() const { return m_done; }
    // How long the rest should take at the pace so far; -1 before there is a pace.
    [[nodiscard]] qint64 remainingMs() const;
    [[nodiscard]] QString target() const;
    [[nodiscard]] VideoWriter::Kind kind() const;

signals:
    void progressed(int done, int frames);
    // message: what was written, or what went wrong.
    void finished(bool ok, const QString &message);

private:
    void slice();
    bool frame();
    void end(bool ok, const QString &message);

    Options m_options;
    std::unique_ptr<RecordingReader> m_reader;
    RecordingIndex::State m_state;
    ViewState m_view;
    std::array<std::optional<qint32>, SensorReadings::Channels + 1> m_shown;
    std::unique_ptr<OffscreenView> m_offscreen;
    VideoWriter *m_writer = nullptr;
    QTimer m_next;
    QElapsedTimer m_clock;
    int m_frames = 0;
    int m_done = 0;
    bool m_running = false;
};
