// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CaptureFile.h"
#include "EComPort.h"
#include "PortWait.h"
#include "SensorDecoder.h"
#include "SensorReadings.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class TBComPort;

// The bytes' way from the sensor's port to its readings: owns the port (the
// TBComPort named "BComPort"), the wait for a port that is lost or missing, the
// capture of what the port receives (--record) and the sensor decoder. It takes
// the decoder's settings through slots and the operator's commands through
// calls, and tells what the operator sees through signals. No widgets: the
// window wires these to its controls.
//
// The port's events reach BComPortRxChar and the other handlers directly: the
// port calls them itself, inside its own guard (TBComPort::raise), where what
// leaves them ends the link as a lost one. The signals are emitted from those
// handlers, so a slot connected to them must not throw: no exception may unwind
// through emit.
//
// Main thread only: every handler, call and signal.
class SensorLink : public QObject
{
    Q_OBJECT

public:
    // What one received-data event applied: every packet, in the order received
    // (none when the bytes held no complete packet), and when: nanoseconds of the
    // steady clock (CLOCK_MONOTONIC on Linux), read once when the event's bytes
    // had been decoded.
    struct Batch
    {
        qint64 appliedAt = 0;
        std::vector<AppliedPacket> packets;
    };

    // portName is the port Open opens ("COM1", "ttyUSB0", a path); capture, if
    // given, records every byte the port receives from then on.
    explicit SensorLink(const QString &portName, std::unique_ptr<CaptureFile> capture = {},
                        QObject *parent = nullptr);
    // Closes the port, dropping DTR and RTS; an error on the way goes to standard error.
    ~SensorLink() override;

    [[nodiscard]] TBComPort *port() const { return m_port; }
    [[nodiscard]] QString portName() const { return m_portName; }
    // The device the port's name leads to (PortName::devicePath).
    [[nodiscard]] QString devicePath() const;
    // What the sensor's packets have built up, the histories of channels 1 and 3 among it.
    [[nodiscard]] const SensorDecoder &decoder() const { return m_decoder; }
    [[nodiscard]] const SensorDecoder::Settings &settings() const { return m_settings; }
    // Whether the link waits for its port to come back (or to come at all).
    [[nodiscard]] bool waitingForPort() const { return m_portWait && m_portWait->waiting(); }
    // Whether a capture is on: given, and not stopped by a failure.
    [[nodiscard]] bool recording() const { return bool(m_capture); }

    // Opens the port, returning true; raises the port's EComPort when it cannot.
    // A missing port is waited for (linkBack once it opens), unless its name is a
    // pseudo-terminal's.
    bool Open();

    // Commands, called from the window's handlers. They raise EComPort as the
    // port does, so call them from a guarded handler, never from a signal.
    //
    // One channel packet, when the port is open (value 255 goes out as 254).
    void sendPacket(quint8 channel, quint8 value);
    // One byte as it is, when the port is open.
    void sendByte(char value);
    void setRts(bool on);
    void setDtr(bool on);
    // The input lines now, as TBComPort::ModemStatusBit bits.
    [[nodiscard]] int modemStatus();

    // The port's handlers.
    //
    // Reads the Count waiting bytes, records them when a capture is on (its
    // failure ends the capture, never the link), decodes them with the settings
    // as they stand and reports them with readingsApplied, packets or not.
    void BComPortRxChar(TBComPort *Sender, int Count);
    void BComPortCTSChange(TBComPort *Sender, bool State);
    void BComPortDSRChange(TBComPort *Sender, bool State);
    void BComPortRLSDChange(TBComPort *Sender, bool State);
    // The port has closed itself: the link failed. Waits for the port to come
    // back (never for a pseudo-terminal's name), then says linkLost.
    void BComPortLinkLost(TBComPort *Sender, const QString &Message);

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
    // The link failed (message is the port's, for the operator). By then the port
    // is closed and the wait for it, if any, has begun (waitingForPort).
    void linkLost(const QString &message);
    // The port that was lost, or missing at Open, opened again: the decoder has
    // dropped what the lost link cut off and keeps its averages.
    void linkBack();
    // The port is there again and does not open for another reason than being
    // missing (failure says why, and who holds it if anyone); said once a wait.
    // The link goes on waiting.
    void stillUnavailable(const EComPort &failure);
    // Commands are being dropped: the line does not take them (a stalled device).
    // Once a stall, until commandsTakenAgain.
    void commandsDropped();
    void commandsTakenAgain();
    // The capture failed and has stopped: file is its name, reason the system's
    // words, message the operator's (in the tool's own language).
    void recordingFailed(const QString &file, const QString &reason, const QString &message);

private:
    void waitForPort(const PortWait::Identity &gone);
    // One of the wait's chances: opens the port if it can.
    void portMayBeBack();
    void record(QByteArrayView bytes);

    QString m_portName;
    TBComPort *m_port = nullptr;
    SensorDecoder m_decoder;
    SensorDecoder::Settings m_settings;
    // Grows to the largest read seen and stays, so that reading allocates no more.
    std::vector<char> m_rxBuffer;
    Batch m_batch;
    std::unique_ptr<CaptureFile> m_capture;
    // What the name led to when the port was last open, the wait for it to come
    // back, and whether a failed reopening has been said.
    PortWait::Identity m_openedDevice;
    PortWait *m_portWait = nullptr;
    bool m_saidStillUnavailable = false;
};
