// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlaybackClock.h"
#include "RecordingFile.h"
#include "RecordingIndex.h"
#include "RecordingIndexer.h"
#include "RecordingReader.h"
#include "SensorDecoder.h"
#include "SensorLink.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// Plays a recording (a capture or a log of decoded values) as the sensor's line
// brought it: each packet, in order, at its recorded time (scaled by the
// speed), through a decoder of its own with the settings given as they stand,
// reported as the link reports what the line brings (readingsApplied), so that
// the view, the read-outs, the channels window and the log take them alike.
//
// Opening reads the file once, a slice at a time on the event loop, to make
// its RecordingIndex; a jump anywhere then computes the state there exactly (as
// if played from the start) and reports it with stateRestored. A file that
// cannot be played says so with openFailed; one that ends early plays up to its
// last whole packet and says where it ends (damage()). The file is read as it
// plays, never held whole.
//
// GUI thread only.
class RecordingPlayer : public QObject
{
    Q_OBJECT

public:
    // longestWindow: the longest smoothing length the settings will ask for,
    // which a jump computes at once (RecordingIndex).
    explicit RecordingPlayer(int longestWindow, QObject *parent = nullptr);
    ~RecordingPlayer() override;

    // Opens path, closing what was open: indexing begins at once (openingProgress),
    // and ends with opened or openFailed. The recording is held at its start.
    void open(const QString &path);
    // Stops and forgets the recording; closed once, when one was open or opening.
    void close();

    [[nodiscard]] bool isOpen() const { return m_index != nullptr; }
    [[nodiscard]] bool isOpening() const { return m_indexer != nullptr; }
    [[nodiscard]] QString fileName() const { return m_path; }
    [[nodiscard]] RecordingFile::Format format() const { return m_format; }
    [[nodiscard]] std::shared_ptr<const RecordingIndex> index() const { return m_index; }
    // Where and why the recording ends before its file does; empty when it does not.
    [[nodiscard]] QString damage() const;
    [[nodiscard]] qint64 lengthNs() const { return m_index ? m_index->lengthNs() : 0; }
    [[nodiscard]] quint64 packets() const { return m_index ? m_index->packets() : 0; }

    [[nodiscard]] bool playing() const { return m_clock.running(); }
    [[nodiscard]] double speed() const { return m_clock.speed(); }
    [[nodiscard]] bool loops() const { return m_loop; }
    // The recording's time now, 0 to lengthNs().
    [[nodiscard]] qint64 positionNs() const;
    // Packets applied so far: those that came at or before positionNs().
    [[nodiscard]] quint64 packetsApplied() const { return m_state.packets; }
    // What the recording's packets have built up so far.
    [[nodiscard]] const SensorDecoder &decoder() const { return m_state.decoder; }
    [[nodiscard]] const SensorDecoder::Settings &settings() const { return m_settings; }

public slots:
    void play();
    void pause();
    void togglePlaying();
    // To the recording's time positionNs: every packet up to it applied, none after.
    void seek(qint64 positionNs);
    // Pauses and applies the next packet; or goes back to the state before the
    // last one applied.
    void stepForward();
    void stepBack();
    void setSpeed(double speed);
    void setLoop(bool loop);

    // The decoder's settings, as SensorLink takes them.
    void setWindowLength(int length) { m_settings.windowLength = length; }
    void setTrimX(int trim) { m_settings.trimX = trim; }
    void setTrimY(int trim) { m_settings.trimY = trim; }
    void setTrimZ(int trim) { m_settings.trimZ = trim; }
    // As SensorLink::reapplyTrims, on the recording's state.
    void reapplyTrims();

signals:
    // Indexing has gone through this share of the file, 0 to 1.
    void openingProgress(double done);
    void opened();
    // message names the file and what is wrong with it.
    void openFailed(const QString &message);
    // Reading failed while playing (the file changed or went); playing stopped.
    void failed(const QString &message);
    void closed();

    // The packets that came by now since the last report, in order, as
    // SensorLink::readingsApplied reports a read.
    void readingsApplied(const SensorLink::Batch &batch);
    // The state jumped (opening, a seek, a step back, a loop): everything shown
    // starts again from the tool's start state, then takes the latest packet of
    // each channel that has had one, in channel order. No packet came: nothing
    // in it is to be logged or plotted.
    void stateRestored(const SensorLink::Batch &state);
    // As SensorLink::trimsReapplied.
    void trimsReapplied(const SensorLink::Batch &batch);
    void playingChanged(bool playing);
    // The position moved other than by playing: a seek, a step, the end, a loop.
    void positionJumped(qint64 positionNs);
    // Playing reached the end, without a loop.
    void ended();

private:
    void indexSlice();
    // The state after the first packets packets, or at positionNs, shown with
    // stateRestored; false when reading failed (which closed the recording).
    bool jumpAfter(quint64 packets);
    bool jumpTo(qint64 positionNs);
    void announceState();
    void apply(const RecordedPacket &packet);
    void deliver();
    void schedule();
    // Reads the packet after those applied into m_next; false when reading failed.
    bool readNext();
    void fail(const QString &what);
    [[nodiscard]] QString named(const QString &what) const;

    int m_longestWindow;
    QString m_path;
    RecordingFile::Format m_format = RecordingFile::Format::Capture;
    std::unique_ptr<RecordingIndexer> m_indexer;
    std::shared_ptr<const RecordingIndex> m_index;
    std::unique_ptr<RecordingReader> m_reader;
    RecordingIndex::State m_state;
    SensorDecoder::Settings m_settings;
    PlaybackClock m_clock;
    bool m_loop = false;
    QTimer m_slice;
    QTimer m_due;
    SensorLink::Batch m_batch;
};
