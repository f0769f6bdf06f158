// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

namespace {

// Frames waiting in the pipe before the writer asks for no more.
constexpr qint64 FramesAhead = 2;

} // namespace

QString VideoWriter::findFfmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString VideoWriter::framesFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-frames"));
}

VideoWriter::VideoWriter(QObject *parent) : QObject(parent) {}

VideoWriter::~VideoWriter()
{
    if (m_ffmpeg && m_ffmpeg->state() != QProcess::NotRunning) {
        m_ffmpeg->kill();
        m_ffmpeg->waitForFinished();
    }
}

bool VideoWriter::start(const Options &options, QString &error)
{
    m_options = options;
    m_frameBytes = qint64(options.size.width()) * options.size.height() * 4;
    if (options.ffmpeg.isEmpty()) {
        m_kind = Kind::PngSequence;
        m_target = framesFolder(options.path);
        if (QFileInfo::exists(m_target)) {
            error = tr("%1 exists already: the frames go to a new folder").arg(m_target);
            return false;
        }
        if (!QDir().mkpath(m_target)) {
            error = tr("cannot make the folder %1").arg(m_target);
            return false;
        }
        return true;
    }
    m_kind = Kind::Mp4;
    m_target = options.path;
    if (!options.replace && QFileInfo::exists(m_target)) {
        error = tr("%1 exists already: give a new file").arg(m_target);
        return false;
    }
    if (options.size.width() % 2 || options.size.height() % 2) {
        error = tr("H.264 video needs a width and a height that are even, not %1x%2")
                    .arg(options.size.width())
                    .arg(options.size.height());
        return false;
    }
    // QImage's RGB32 as it lies in memory.
    const QString pixels =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringLiteral("bgr0") : QStringLiteral("0rgb");
    const QStringList arguments{
        QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
        pixels, QStringLiteral("-video_size"),
        QStringLiteral("%1x%2").arg(options.size.width()).arg(options.size.height()),
        QStringLiteral("-framerate"), QString::number(options.fps), QStringLiteral("-i"),
        QStringLiteral("pipe:0"), QStringLiteral("-an"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
        QStringLiteral("-preset"), QStringLiteral("veryfast"),
        // Sharp edges and text: little loss, at the cost of a larger file.
        QStringLiteral("-crf"), QStringLiteral("18"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-f"),
        QStringLiteral("mp4"), options.replace ? QStringLiteral("-y") : QStringLiteral("-n"),
        QStringLiteral("file:") + QFileInfo(m_target).absoluteFilePath()};
    m_ffmpeg = new QProcess(this);
    m_ffmpeg->setStandardOutputFile(QProcess::nullDevice());
    connect(m_ffmpeg, &QProcess::bytesWritten, this, [this] {
        if (ready())
            emit readyForFrame();
    });
    connect(m_ffmpeg, &QProcess::finished, this, &VideoWriter::ffmpegEnded);
    connect(m_ffmpeg, &QProcess::errorOccurred, this, [this](QProcess::ProcessError problem) {
        if (problem == QProcess::FailedToStart)
            failed(tr("%1 did not start: %2").arg(m_options.ffmpeg, m_ffmpeg->errorString()));
    });
    m_ffmpeg->start(options.ffmpeg, arguments);
    if (!m_ffmpeg->waitForStarted()) {
        error = tr("%1 did not start: %2").arg(options.ffmpeg, m_ffmpeg->errorString());
        return false;
    }
    return true;
}

bool VideoWriter::ready() const
{
    if (m_done)
        return false;
    return m_kind == Kind::PngSequence || m_ffmpeg->bytesToWrite() < FramesAhead * m_frameBytes;
}

bool VideoWriter::write(const QImage &frame)
{
    if (m_done || m_finishing)
        return false;
    const QImage image =
        frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32);
    ++m_frames;
    if (m_kind == Kind::PngSequence) {
        const QString name =
            QDir(m_target).filePath(QStringLiteral("frame-%1.png").arg(m_frames, 6, 10, QLatin1Char('0')));
        if (!image.save(name, "PNG")) {
            failed(tr("cannot write %1").arg(name));
            return false;
        }
        return true;
    }
    const qint64 rowBytes = qint64(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        m_ffmpeg->write(reinterpret_cast<const char *>(image.constScanLine(y)), rowBytes);
    return true;
}

void VideoWriter::finish()
{
    if (m_done || m_finishing)
        return;
    m_finishing = true;
    if (m_kind == Kind::PngSequence) {
        m_done = true;
        QTimer::singleShot(0, this, [this] { emit finished(true, {}); });
        return;
    }
    m_ffmpeg->closeWriteChannel();
}

void VideoWriter::ffmpegEnded(int exitCode, QProcess::ExitStatus status)
{
    if (m_done)
        return;
    if (status == QProcess::NormalExit && exitCode == 0 && m_finishing) {
        m_done = true;
        emit finished(true, {});
        return;
    }
    const QString said = QString::fromLocal8Bit(m_ffmpeg->readAllStandardError()).trimmed();
    failed(said.isEmpty() ? tr("ffmpeg stopped (status %1)").arg(exitCode) : tr("ffmpeg: %1").arg(said));
}

void VideoWriter::failed(const QString &error)
{
    if (m_done)
        return;
    m_done = true;
    if (m_ffmpeg && m_ffmpeg->state() != QProcess::NotRunning)
        m_ffmpeg->kill();
    emit finished(false, error);
}

void VideoWriter::cancel()
{
    // Before ffmpeg ends: its end is no failure to report.
    m_done = true;
    if (m_ffmpeg && m_ffmpeg->state() != QProcess::NotRunning) {
        m_ffmpeg->kill();
        m_ffmpeg->waitForFinished();
    }
    if (m_kind == Kind::PngSequence)
        QDir(m_target).removeRecursively();
    else if (m_frames > 0)
        QFile::remove(m_target);
}
