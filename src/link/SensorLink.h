// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CaptureFile.h"
#include "PortError.h"
#include "SensorDecoder.h"
#include "SensorReadings.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class SensorPort;

// The bytes' way from the sensor's port to its readings: owns the port (made from
// its name by PortFactory; its object name is "BComPort"), the capture of what
// the port receives (--record) and the sensor decoder, and waits for a port that
// is lost or missing. It takes the decoder's settings through slots and the
// operator's commands through calls, whose failures it returns as values, and
// tells what the operator sees through signals. No widgets: whoever shows the
// readings connects to these.
//
// Main thread only: every call, slot and signal. No slot connected to its
// signals may throw.
class SensorLink : public QObject
{
    Q_OBJECT

public:
    // What one received-data event applied: every packet, in the order received
    // (none when the bytes held no complete packet), and when: nanoseconds of the
    // steady clock (SteadyClock), read once when the event's bytes had been
    // decoded.
    struct Batch
    {
        qint64 appliedAt = 0;
        std::vector<AppliedPacket> packets;
    };

    // portName is the port open() opens ("COM1", "ttyUSB0", a path); capture, if
    // given, records every byte the port receives from then on.
    explicit SensorLink(const QString &portName, std::unique_ptr<CaptureFile> capture = {},
                        QObject *parent = nullptr);
    // Closes the port, dropping DTR and RTS; a failure on the way goes to standard error.
    ~SensorLink() override;

    [[nodiscard]] QString portName() const;
    // What the port's name leads to, for the operator's messages.
    [[nodiscard]] QString devicePath() const;
    // What the sensor's packets have built up, the histories of channels 1 and 3 among it.
    [[nodiscard]] const SensorDecoder &decoder() const { return m_decoder; }
    [[nodiscard]] const SensorDecoder::Settings &settings() const { return m_settings; }
    [[nodiscard]] bool isOpen() const;
    // Whether the link waits for its port to come back (or to come at all).
    [[nodiscard]] bool waitingForPort() const;
    // Whether a capture is on: given, and not stopped by a failure.
    [[nodiscard]] bool recording() const { return bool(m_capture); }

    // Opens the port. A missing port is waited for (linkBack once it opens),
    // unless the port is never waited for (a pseudo-terminal's name). A port
    // that opens in the background (a network port) returns no failure and is
    // opening (isOpening): opened() or openFailed() tells how it went.
    [[nodiscard]] PortError open();
    [[nodiscard]] bool isOpening() const;
    // Whether the port carries modem lines at all (SensorPort::hasModemLines).
    [[nodiscard]] bool hasModemLines() const;

    // Commands.
    //
    // One channel packet, when the port is open (value 255 goes out as 254);
    // nothing, and no failure, when it is not.
    [[nodiscard]] PortError sendPacket(quint8 channel, quint8 value);
    // One byte as it is, when the port is open.
    [[nodiscard]] PortError sendByte(char value);
    [[nodiscard]] PortError setRts(bool on);
    [[nodiscard]] PortError setDtr(bool on);
    // Reads the input lines now and reports each with its signal: ctsChanged,
    // dsrChanged, rlsdChanged, in that order. None when they cannot be read.
    [[nodiscard]] PortError readLines();

public slots:
    // The decoder's settings, read by every later event: the length of both
    // moving averages (2 to 10000) and the trims of channels 1, 2 and 3.
    void setWindowLength(int length) { m_settings.windowLength = length; }
    void setTrimX(int trim) { m_settings.trimX = trim; }
    void setTrimY(int trim) { m_settings.trimY = trim; }
    void setTrimZ(int trim) { m_settings.trimZ = trim; }
    // Channels 1, 2 and 3 shown at once with the settings as they stand, from the
    // moving averages as they are (SensorDecoder::reapplyTrims), rather than from
    // their next packets: reported with trimsReapplied. Nothing is received.
    void reapplyTrims();

signals:
    // Once per received-data event, after its bytes were decoded, with what they
    // applied. batch lives until the signal returns: copy what is kept.
    void readingsApplied(const SensorLink::Batch &batch);
    // What reapplyTrims re-derived, one entry a channel that has had a packet. No
    // packet came: nothing in it is to be logged, plotted or counted as received.
    void trimsReapplied(const SensorLink::Batch &batch);
    // A modem input line changed; on is its level when the change was handled.
    void ctsChanged(bool on);
    void dsrChanged(bool on);
    void rlsdChanged(bool on);
    // The link failed (error.message() is for the operator). By then the port is
    // closed and the wait for it, if any, has begun (waitingForPort).
    void linkLost(const PortError &error);
    // A port that opens in the background has opened, as open() would have
    // returned with no failure; or it has not, as open() would have failed (a
    // missing one is waited for by then).
    void opened();
    void openFailed(const PortError &error);
    // The port that was lost, or missing at open, opened again: the decoder has
    // dropped what the lost link cut off and keeps its averages.
    void linkBack();
    // The port is there again and does not open for another reason than being
    // missing (error says why, and who holds it if anyone); said once a wait.
    // The link goes on waiting.
    void stillUnavailable(const PortError &error);
    // Commands are being dropped: the line does not take them (a stalled device).
    // Once a stall, until commandsTakenAgain.
    void commandsDropped();
    void commandsTakenAgain();
    // The capture failed and has stopped: file is its name, reason the system's
    // words, message the operator's (in the tool's own language).
    void recordingFailed(const QString &file, const QString &reason, const QString &message);

private:
    // Reads the count waiting bytes, records them when a capture is on (its
    // failure ends the capture, never the link), decodes them with the settings
    // as they stand and reports them with readingsApplied, packets or not.
    void receive(int count);
    void lose(const PortError &error);
    void waitForPort();
    // One of the wait's chances: opens the port if it can.
    void portMayBeBack();
    // A reopening failed: said once a wait, unless the port is still missing.
    void notOpenYet(const PortError &error);
    void back();
    void openedInBackground();
    void openFailedInBackground(const PortError &error);
    void record(QByteArrayView bytes);

    SensorPort *m_port = nullptr; // a child, so that tests find it
    SensorDecoder m_decoder;
    SensorDecoder::Settings m_settings;
    // Grows to the largest read seen and stays, so that reading allocates no more.
    std::vector<char> m_rxBuffer;
    Batch m_batch;
    std::unique_ptr<CaptureFile> m_capture;
    // Whether a failed reopening has been said during this wait.
    bool m_saidStillUnavailable = false;
};
