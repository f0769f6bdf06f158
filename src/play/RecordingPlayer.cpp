// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingPlayer.h"

#include "SteadyClock.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// How long one slice of indexing may hold the event loop, and how many packets
// it reads between looks at the clock.
constexpr qint64 SliceMs = 15;
// The clock is read once per this many packets, so a slice can overrun its time by up to one such
// batch.
constexpr quint64 SlicePackets = 4096;
// A wait longer than this is cut, and taken up again when it ends.
constexpr qint64 LongestWaitMs = 60 * 60 * 1000;

} // namespace

RecordingPlayer::RecordingPlayer(int longestWindow, QObject *parent)
    : QObject(parent), m_longestWindow(longestWindow)
{
    m_slice.setSingleShot(true);
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &RecordingPlayer::indexSlice);
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, &RecordingPlayer::deliver);
}

RecordingPlayer::~RecordingPlayer() = default;

QString RecordingPlayer::named(const QString &what) const
{
    // Both texts go into one arg() call, so that a "%2" within the path is not taken for a place
    // to fill.
    return tr("%1: %2").arg(m_path, what);
}

QString RecordingPlayer::damage() const
{
    if (!m_index || m_index->damage().isEmpty())
        return {};
    return named(m_index->damage());
}

void RecordingPlayer::open(const QString &path)
{
    close();
    m_path = path;
    QString error;
    std::unique_ptr<RecordingReader> reader = RecordingFile::open(path, &m_format, error);
    if (!reader) {
        const QString message = named(error);
        m_path.clear();
        emit openFailed(message);
        return;
    }
    m_indexer =
        std::make_unique<RecordingIndexer>(std::move(reader), QFileInfo(path).size(), m_longestWindow);
    m_slice.start();
}

void RecordingPlayer::indexSlice()
{
    // A slot on openingProgress may close the player, and the timer is started again after that
    // signal all the same.
    if (!m_indexer)
        return;
    QElapsedTimer slice;
    slice.start();
    RecordingIndexer::Step step;
    do
        step = m_indexer->step(SlicePackets);
    while (step == RecordingIndexer::Step::Going && slice.elapsed() < SliceMs);
    if (step == RecordingIndexer::Step::Going) {
        emit openingProgress(m_indexer->progress());
        m_slice.start();
        return;
    }
    // Taken out of the member before any signal goes out, so that isOpening() is already false
    // when slots hear of the outcome.
    const std::unique_ptr<RecordingIndexer> indexer = std::move(m_indexer);
    if (step == RecordingIndexer::Step::Failed) {
        const QString message = named(indexer->error());
        m_path.clear();
        emit openFailed(message);
        return;
    }
    // A reader of its own for playing; the indexer's has read to the end.
    QString error;
    m_reader = RecordingFile::open(m_path, nullptr, error);
    if (!m_reader) {
        const QString message = named(error);
        m_path.clear();
        emit openFailed(message);
        return;
    }
    m_index = indexer->index();
    emit openingProgress(1.0);
    emit opened();
    // A slot on opened() may have closed the recording. From here on a read error is reported with
    // failed(), as opened() has already gone out.
    if (m_index && jumpAfter(0)) {
        m_clock.setPosition(0, SteadyClock::nowNs());
        emit positionJumped(0);
    }
}

// Everything is reset before the first signal, so that slots find the player closed. The settings
// and the loop choice stay for the next recording.
void RecordingPlayer::close()
{
    const bool wasOpen = m_index || m_indexer;
    m_slice.stop();
    m_due.stop();
    m_indexer.reset();
    m_reader.reset();
    m_index.reset();
    m_state = RecordingIndex::State();
    const bool wasPlaying = m_clock.running();
    m_clock.stop(SteadyClock::nowNs());
    m_clock.setPosition(0, SteadyClock::nowNs());
    m_path.clear();
    if (wasPlaying)
        emit playingChanged(false);
    if (wasOpen)
        emit closed();
}

qint64 RecordingPlayer::positionNs() const
{
    // The clock can run past the last packet's time before the timer wakes deliver(), hence the
    // upper bound.
    return std::clamp<qint64>(m_clock.position(SteadyClock::nowNs()), 0, lengthNs());
}

// Keeps m_state.next as the packet numbered m_state.packets, counting from 0. True with next empty
// means the end, which deliver(), play() and stepForward() test for. After false the recording is
// closed, so callers must return without touching m_index or m_reader.
bool RecordingPlayer::readNext()
{
    m_state.next.reset();
    // The index counts only whole packets ahead of any damage, so stopping at its count keeps
    // playback from running into the damaged part.
    if (m_state.packets >= m_index->packets())
        return true;
    RecordedPacket packet;
    if (m_reader->next(packet) != RecordingReader::Result::Packet) {
        fail(m_reader->missing(m_state.packets));
        return false;
    }
    m_state.next = packet;
    return true;
}

bool RecordingPlayer::jumpAfter(quint64 packets)
{
    RecordingIndex::State state;
    QString error;
    if (!m_index->restoreAfter(packets, m_settings, *m_reader, state, error)) {
        fail(error);
        return false;
    }
    m_state = std::move(state);
    // restoreAfter() leaves the reader just behind the packets applied; the next one is read
    // before the state is announced, so that slots see the player ready to go on.
    if (!readNext())
        return false;
    announceState();
    return true;
}

bool RecordingPlayer::jumpTo(qint64 positionNs)
{
    RecordingIndex::State state;
    QString error;
    if (!m_index->restoreAt(positionNs, m_settings, *m_reader, state, error)) {
        fail(error);
        return false;
    }
    // No readNext() here, unlike in jumpAfter(): next is used as restoreAt() left it, and reading
    // again would drop a packet it holds.
    m_state = std::move(state);
    announceState();
    return true;
}

void RecordingPlayer::announceState()
{
    SensorLink::Batch batch;
    for (const std::optional<AppliedPacket> &latest : m_state.latest)
        if (latest)
            batch.packets.push_back(*latest);
    batch.appliedAt = SteadyClock::nowNs();
    emit stateRestored(batch);
}

void RecordingPlayer::fail(const QString &what)
{
    // The message is made first, because close() clears the path it names. The signal comes last,
    // so that a slot may open another file.
    const QString message = named(what);
    close();
    emit failed(message);
}

void RecordingPlayer::apply(const RecordedPacket &packet)
{
    // Adds to m_batch without clearing it, so the caller empties the batch before its first
    // apply(). m_state.next is left alone, which lets deliver() pass it by reference; readNext()
    // must follow to replace it.
    m_state.decoder.feed(packet.bytes(), m_settings,
                         [this](const AppliedPacket &applied) { m_batch.packets.push_back(applied); });
    ++m_state.packets;
    m_state.lastTimeNs = packet.timeNs;
}

// Applies every packet due by now and reports them in one batch, then arms the timer for the next
// packet, loops or ends. The end is reached as soon as the last packet is applied, since the
// recording's length is that packet's time.
void RecordingPlayer::deliver()
{
    if (!m_index || !m_clock.running())
        return;
    const qint64 now = SteadyClock::nowNs();
    // Read once for the whole loop: packets that fall due while it runs wait for the next wake, so
    // a slow decoder cannot keep it going without end.
    const qint64 position = m_clock.position(now);
    m_batch.packets.clear();
    bool came = false;
    while (m_state.next && m_state.next->timeNs <= position) {
        apply(*m_state.next);
        came = true;
        if (!readNext())
            return;
    }
    if (came) {
        m_batch.appliedAt = SteadyClock::nowNs();
        emit readingsApplied(m_batch);
        // A slot on readingsApplied may have closed the recording.
        if (!m_index)
            return;
    }
    if (m_state.next) {
        schedule();
        return;
    }
    // The end. A recording too short to take any time would loop without a pause.
    if (m_loop && lengthNs() > 0) {
        if (!jumpAfter(0))
            return;
        m_clock.setPosition(0, now);
        emit positionJumped(0);
        schedule();
        return;
    }
    m_clock.setPosition(lengthNs(), now);
    m_clock.stop(now);
    emit playingChanged(false);
    emit positionJumped(lengthNs());
    emit ended();
}

void RecordingPlayer::schedule()
{
    if (!m_clock.running() || !m_state.next) {
        m_due.stop();
        return;
    }
    const qint64 now = SteadyClock::nowNs();
    // The target is worked out afresh from the clock on each call, so rounding in one wait does
    // not carry over to the next. A wait of 1,200,000 ns becomes 2 ms.
    const qint64 waitNs = m_clock.steadyTimeOf(m_state.next->timeNs, now) - now;
    // Qt's timers count milliseconds: never early, so that each wake finds its packet due.
    const qint64 waitMs = std::min((waitNs + 999'999) / 1'000'000, LongestWaitMs);
    // The hour's limit, 3,600,000 ms, fits an int. When a cut wait ends, deliver() finds nothing
    // due and comes back here for the rest.
    m_due.start(int(waitMs));
}

void RecordingPlayer::play()
{
    if (!m_index || m_clock.running())
        return;
    const qint64 now = SteadyClock::nowNs();
    // From the end, playing starts again from the start.
    if (!m_state.next) {
        if (!jumpAfter(0))
            return;
        m_clock.setPosition(0, now);
        emit positionJumped(0);
    }
    m_clock.start(now);
    emit playingChanged(true);
    // Packets already due at this position go out at once, and deliver() then arms the timer.
    deliver();
}

void RecordingPlayer::pause()
{
    if (!m_clock.running())
        return;
    m_clock.stop(SteadyClock::nowNs());
    m_due.stop();
    emit playingChanged(false);
}

void RecordingPlayer::togglePlaying()
{
    if (m_clock.running())
        pause();
    else
        play();
}

void RecordingPlayer::seek(qint64 positionNs)
{
    if (!m_index)
        return;
    // Works both playing and paused: the clock keeps running or standing as it was, and schedule()
    // either arms the timer for the new next packet or stops it.
    positionNs = std::clamp<qint64>(positionNs, 0, lengthNs());
    if (!jumpTo(positionNs))
        return;
    m_clock.setPosition(positionNs, SteadyClock::nowNs());
    emit positionJumped(positionNs);
    schedule();
}

void RecordingPlayer::stepForward()
{
    if (!m_index)
        return;
    pause();
    // Empty at the end of the recording, and also if a slot closed the player when pause()
    // reported.
    if (!m_state.next)
        return;
    // A copy, because readNext() empties m_state.next and the packet's time is still needed for
    // the clock.
    const RecordedPacket packet = *m_state.next;
    m_batch.packets.clear();
    apply(packet);
    if (!readNext())
        return;
    m_clock.setPosition(packet.timeNs, SteadyClock::nowNs());
    m_batch.appliedAt = SteadyClock::nowNs();
    emit readingsApplied(m_batch);
    emit positionJumped(packet.timeNs);
}

void RecordingPlayer::stepBack()
{
    if (!m_index)
        return;
    pause();
    // A decoder cannot be run backwards, so the state is rebuilt: from 5 packets applied, it is
    // restored after 4, and the clock goes to the fourth packet's time.
    if (m_state.packets == 0 || !jumpAfter(m_state.packets - 1))
        return;
    m_clock.setPosition(m_state.lastTimeNs, SteadyClock::nowNs());
    emit positionJumped(m_state.lastTimeNs);
}

void RecordingPlayer::setSpeed(double speed)
{
    m_clock.setSpeed(speed, SteadyClock::nowNs());
    // The next packet now falls due at another moment, so the wait under way has to be replaced.
    schedule();
}

void RecordingPlayer::setLoop(bool loop)
{
    // Looked at only when deliver() reaches the end, so a change takes effect there and needs no
    // new schedule.
    m_loop = loop;
}

void RecordingPlayer::reapplyTrims()
{
    SensorLink::Batch batch;
    // Uses a batch of its own, leaving m_batch to the packets being played.
    m_state.decoder.reapplyTrims(
        m_settings, [&batch](const AppliedPacket &applied) { batch.packets.push_back(applied); });
    batch.appliedAt = SteadyClock::nowNs();
    emit trimsReapplied(batch);
}
