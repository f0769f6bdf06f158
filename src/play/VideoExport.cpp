// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoExport.h"

#include "OffscreenView.h"
#include "RecordingFile.h"
#include "SensorChannels.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// How long one slice of frames may hold the event loop.
constexpr qint64 SliceMs = 30;

// The recording's time as minutes, seconds and milliseconds: "01:02.345".
QString timeText(qint64 ns)
{
    // Whole milliseconds, cut and not rounded. Minutes are not folded into hours: 3,725,000 ms
    // gives "62:05.000".
    const qint64 ms = ns / 1'000'000;
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60'000, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// The read-outs as the panel words them ("- 00" before a channel's first
// packet) and the time, white on a dark band along the frame's bottom. Drawn
// at the frame's own size, so that the text is as sharp as the font makes it.
void drawCaptions(QImage &frame, const std::array<std::optional<qint32>, SensorReadings::Channels + 1> &shown,
                  qint64 timeNs)
{
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A frame 1080 high gets 33 pixels; one 240 high would get 7, so the lower limit of 11
    // applies.
    font.setPixelSize(std::max(11, frame.height() / 32));
    painter.setFont(font);
    const int line = painter.fontMetrics().height();
    const QRect band(0, frame.height() - line - line / 2, frame.width(), line + line / 2);
    painter.fillRect(band, QColor(0, 0, 0, 170));
    QStringList readOuts;
    for (const SensorChannels::Channel &channel : SensorChannels::All) {
        // The array is indexed by channel number, not by place in the list, which is why it has
        // one slot more than there are channels.
        const std::optional<qint32> &number = shown[std::size_t(channel.number)];
        readOuts.append(number ? SensorChannels::caption(channel, *number)
                               : QLatin1String(channel.prefix) + QStringLiteral("- 00"));
    }
    painter.setPen(Qt::white);
    const QRect text = band.adjusted(line / 2, 0, -line / 2, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, readOuts.join(QStringLiteral("   ")));
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, timeText(timeNs));
}

} // namespace

VideoExport::VideoExport(QObject *parent) : QObject(parent)
{
    // Each slice runs from one single shot of this timer, so the event loop gets its turn in
    // between. Nothing goes on unless slice() or the writer's readyForFrame starts it again.
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &VideoExport::slice);
}

VideoExport::~VideoExport() = default;

// Frames stand at the start of their interval and the end itself gets none: 1 s at 25 a second
// gives 25 frames, the last at 0.96 s. A part of an interval counts as a whole, so 1.01 s gives
// 26. The upper limit keeps the result within an int.
int VideoExport::frameCount(qint64 fromNs, qint64 toNs, int fps)
{
    if (fps <= 0 || toNs <= fromNs)
        return 1;
    const double frames = std::ceil(double(toNs - fromNs) * fps / 1e9);
    return int(std::clamp(frames, 1.0, 1e9));
}

// Prepares everything that can fail before m_running is set, so that a false return, with error
// filled in, comes without finished(). options.index must not be null, as it is used at once.
bool VideoExport::start(const Options &options, QString &error)
{
    m_options = options;
    const RecordingIndex &index = *options.index;
    const qint64 toNs = options.toNs.value_or(index.lengthNs());
    if (options.fromNs < 0 || options.fromNs > index.lengthNs()) {
        error = tr("the recording runs from 0 to %1 s: it has no %2 s to start from")
                    .arg(double(index.lengthNs()) / 1e9, 0, 'f', 3)
                    .arg(double(options.fromNs) / 1e9, 0, 'f', 3);
        return false;
    }
    if (toNs <= options.fromNs) {
        error = tr("the end, %1 s, is not after the start, %2 s")
                    .arg(double(toNs) / 1e9, 0, 'f', 3)
                    .arg(double(options.fromNs) / 1e9, 0, 'f', 3);
        return false;
    }
    if (options.video.fps < 1 || options.video.fps > 240) {
        error = tr("%1 frames a second is not 1 to 240").arg(options.video.fps);
        return false;
    }
    m_frames = frameCount(options.fromNs, toNs, options.video.fps);

    m_reader = RecordingFile::open(options.recording, nullptr, error);
    if (!m_reader)
        return false;
    if (!index.restoreAt(options.fromNs, options.settings, *m_reader, m_state, error))
        return false;
    m_view = ViewState{};
    // Brings the view and the captions to the state at the start time. Channels without a packet
    // so far keep the view's default and an empty caption value. The view takes value, the
    // captions take shown.
    for (const std::optional<AppliedPacket> &latest : m_state.latest) {
        if (!latest)
            continue;
        m_view.*SensorChannels::of(latest->channel).field = latest->value;
        m_shown[latest->channel] = latest->shown;
    }
    // Reads ahead one packet if the restore left none, so that frame() can compare its time. At
    // the end of the recording next stays empty, and the frames that remain repeat the last state.
    if (!m_state.next && m_state.packets < index.packets()) {
        RecordedPacket packet;
        if (m_reader->next(packet) != RecordingReader::Result::Packet) {
            error = m_reader->missing(m_state.packets);
            return false;
        }
        m_state.next = packet;
    }

    m_offscreen = std::make_unique<OffscreenView>(options.video.size);
    if (!m_offscreen->isValid()) {
        error = m_offscreen->error();
        return false;
    }
    m_offscreen->setModel(options.model);
    m_offscreen->setAxesShown(options.axesShown);
    m_offscreen->setAxisLabels(options.axisLabels);

    m_writer = new VideoWriter(this);
    if (!m_writer->start(options.video, error))
        return false;
    // Takes up the frames again after slice() stopped because the writer was full. The test for an
    // active timer avoids starting it over when a slice is already waiting.
    connect(m_writer, &VideoWriter::readyForFrame, this, [this] {
        if (m_running && !m_next.isActive())
            m_next.start();
    });
    connect(m_writer, &VideoWriter::finished, this, [this](bool ok, const QString &problem) {
        if (ok)
            end(true, tr("%1: %2x%3 at %4 frames a second, frames written: %5")
                          .arg(m_writer->target())
                          .arg(m_options.video.size.width())
                          .arg(m_options.video.size.height())
                          .arg(m_options.video.fps)
                          .arg(m_done));
        else
            end(false, problem);
    });
    m_running = true;
    m_clock.start();
    m_next.start();
    return true;
}

bool VideoExport::frame()
{
    // Computed from the frame number and not by adding up intervals, so rounding does not build
    // up: at 30 a second frame 1 is at 33,333,333 ns and frame 3 at exactly 100,000,000 ns. With
    // at most 1e9 frames the product stays within 64 bits.
    const qint64 timeNs = m_options.fromNs + qint64(m_done) * 1'000'000'000 / m_options.video.fps;
    // Applies every packet up to and including the frame's time. When several packets of one
    // channel fall between two frames, only the latest is seen, though all pass through the
    // decoder.
    while (m_state.next && m_state.next->timeNs <= timeNs) {
        m_state.decoder.feed(m_state.next->bytes(), m_options.settings, [this](const AppliedPacket &applied) {
            m_view.*SensorChannels::of(applied.channel).field = applied.value;
            m_shown[applied.channel] = applied.shown;
        });
        ++m_state.packets;
        m_state.next.reset();
        // Reading on past the index's count would meet the end or the damage and fail the export.
        // With next empty, later frames skip this loop.
        if (m_state.packets >= m_options.index->packets())
            break;
        RecordedPacket packet;
        if (m_reader->next(packet) != RecordingReader::Result::Packet) {
            end(false, tr("%1: %2").arg(m_options.recording, m_reader->missing(m_state.packets)));
            return false;
        }
        m_state.next = packet;
    }
    QImage image = m_offscreen->render(m_view);
    if (image.isNull()) {
        end(false, tr("the frame at %1 s could not be drawn").arg(double(timeNs) / 1e9, 0, 'f', 3));
        return false;
    }
    drawCaptions(image, m_shown, timeNs);
    // Unlike the failures above, this one does not call end(); the outcome is left to the writer's
    // finished signal, connected in start().
    if (!m_writer->write(image))
        return false;
    ++m_done;
    return true;
}

void VideoExport::slice()
{
    if (!m_running)
        return;
    QElapsedTimer slice;
    slice.start();
    // Stops for one of three reasons: all frames are written, the writer takes no more for now, or
    // the time is used up. Only the last starts the timer again here.
    while (m_done < m_frames && m_writer->ready() && slice.elapsed() < SliceMs) {
        // After a failure the offscreen view may be gone, so nothing more is done or reported
        // here.
        if (!frame())
            return;
    }
    emit progressed(m_done, m_frames);
    if (m_done == m_frames) {
        // Not yet the end of the export: end() is called once the writer reports finished.
        m_writer->finish();
        return;
    }
    // Else the writer says when it takes frames again.
    if (m_writer->ready())
        m_next.start();
}

qint64 VideoExport::remainingMs() const
{
    // No pace is known before the first frame, and dividing by zero must be avoided; -1 stands for
    // unknown.
    if (m_done == 0)
        return -1;
    // Assumes the frames to come take as long as those done: 100 of 300 frames in 4,000 ms leaves
    // 8,000 ms.
    return m_clock.elapsed() * (m_frames - m_done) / m_done;
}

QString VideoExport::target() const
{
    return m_writer ? m_writer->target() : QString();
}

VideoWriter::Kind VideoExport::kind() const
{
    return m_writer ? m_writer->kind() : VideoWriter::Kind::Mp4;
}

void VideoExport::cancel()
{
    if (!m_running)
        return;
    m_writer->cancel();
    end(false, tr("cancelled"));
}

void VideoExport::end(bool ok, const QString &message)
{
    // The outcome can come from the writer, from frame() or from cancel(); the first one clears
    // m_running, and later ones are dropped, so finished() goes out once.
    if (!m_running)
        return;
    m_running = false;
    m_next.stop();
    // Frees the view, so whoever calls end() from within frame() must return without drawing
    // again.
    m_offscreen.reset();
    emit finished(ok, message);
}
