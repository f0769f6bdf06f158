// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QObject>
#include <QProcess>
#include <QSize>
#include <QString>

// Writes frames as a video: MP4 (H.264) through the ffmpeg program, the frames
// handed to it raw through a pipe, or, without ffmpeg, as a sequence of PNG
// files in a folder of their own. The file's name goes to ffmpeg as an
// argument of its own, never through a shell, and as a file: URL, so that no
// name reads as an option or a protocol.
//
// Frames go to the pipe as the event loop runs: ready() says whether another
// may be handed over without frames piling up in memory, readyForFrame when
// that comes. GUI thread only.
class VideoWriter : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        Mp4,
        PngSequence,
    };

    struct Options
    {
        QString path; // the MP4 to write; the PNG folder is named after it (framesFolder)
        QSize size;   // every frame's, in pixels: even sides for H.264
        int fps = 30;
        QString ffmpeg;       // the program; empty writes PNG files
        bool replace = false; // an MP4 there already is replaced (a file dialog asked)
    };

    // The ffmpeg program on the PATH; empty when there is none.
    [[nodiscard]] static QString findFfmpeg();
    // Where the PNG files go for an MP4 of path: beside it, "<name>-frames".
    [[nodiscard]] static QString framesFolder(const QString &path);

    explicit VideoWriter(QObject *parent = nullptr);
    ~VideoWriter() override;

    // Begins the file or the folder; false, with error set, when it cannot. A
    // folder must be new; so must the MP4 unless replace.
    [[nodiscard]] bool start(const Options &options, QString &error);
    [[nodiscard]] Kind kind() const { return m_kind; }
    // The file or the folder written.
    [[nodiscard]] QString target() const { return m_target; }

    [[nodiscard]] bool ready() const;
    // The next frame, of the size given; false once writing has failed (finished says why).
    bool write(const QImage &frame);
    // No more frames: finished comes once everything is written.
    void finish();
    // Stops, and removes what was written.
    void cancel();

signals:
    void readyForFrame();
    // error says what went wrong, when it did.
    void finished(bool ok, const QString &error);

private:
    void ffmpegEnded(int exitCode, QProcess::ExitStatus status);
    void failed(const QString &error);

    Kind m_kind = Kind::Mp4;
    Options m_options;
    QString m_target;
    QProcess *m_ffmpeg = nullptr;
    qint64 m_frameBytes = 0;
    int m_frames = 0;
    bool m_finishing = false;
    bool m_done = false;
};
