// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelHistory.h"
#include "SensorLink.h"
#include "SettingsFile.h"
#include "ValueLog.h"
#include "ValueLogFile.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class ChannelsWindow;
class QAction;
class QMenu;
class QWidget;
class TfrmGL;

// What the sensor's packets were over time: the points of the channels window
// and the log of decoded values, fed with every applied packet in order.
//
// It owns the channels window, a top-level window of its own that never keeps
// the tool running, made when first opened: from the view's context menu,
// with --channels, or at start when the last run left it open. Whether it was
// open and where are kept in the tool's settings file.
//
// The log (--log, "Log values…" / "Stop logging") goes on across reconnects
// and is complete when the instrument goes; its first write failure shows one
// error box and stops it, the link going on. GUI thread only.
class Instrument : public QObject
{
    Q_OBJECT

public:
    static const SettingsFile::Key<bool> ChannelsOpen;
    static const SettingsFile::Key<QByteArray> ChannelsGeometry;

    // owner: the main window, over which the file dialog and the boxes show.
    explicit Instrument(QWidget *owner);
    ~Instrument() override;

    // "Channels", "Log values…" and "Stop logging", at the end of menu.
    void addMenuEntries(QMenu *menu);
    // The channels window draws after the frame of window's view that shows
    // the same packets, so that the view is not kept waiting behind the lanes.
    void followView(const TfrmGL *window);

    // What one read of the link applied: every packet kept and logged, then
    // the window may draw them.
    void take(const SensorLink::Batch &batch);
    // One applied packet, in the order applied: its time (monotonic ns), its
    // channel (1 to 6), its value byte and what its read-out shows after it.
    void applied(qint64 timeNs, int channel, quint8 received, qint32 shown);
    // The packets of one read are in: the window may draw them.
    void appliedAll();

    // Opens the channels window, where it was last, or raises it.
    void showChannels();
    // Opens it if the last run left it open.
    void restoreChannels();
    // Closes it, keeping where it was.
    void hideChannels();
    // The tool ends: whether the window is open and where are kept as they
    // are now, whatever closes it from here on (every window closed at a signal).
    void toolEnding();
    // Null until first opened.
    [[nodiscard]] ChannelsWindow *channelsWindow() const { return m_window.get(); }
    [[nodiscard]] const ChannelHistory &history() const { return m_history; }

    // Logs from now on to log (ValueLogFile::create, with what shown() says).
    void startLog(std::unique_ptr<ValueLogFile> log);
    // Writes out what waits and closes the log; false, said on standard error
    // and with failure set to the error box's message, when the last rows
    // could not be written.
    bool stopLog(QString *failure);
    [[nodiscard]] bool logging() const { return m_log != nullptr; }
    [[nodiscard]] const ValueLogFile *log() const { return m_log.get(); }
    // What the six read-outs show now, as far as this instrument saw.
    [[nodiscard]] const ValueLog::Shown &shown() const { return m_shown; }
    // Asks for a file and logs to it, as "Log values…" does.
    void askForLog();

signals:
    // The log started or stopped: the menu's entries follow.
    void loggingChanged(bool logging);
    // The channels window has drawn a frame.
    void channelsFrameDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeWindow();
    void placeBesideOwner();
    void rememberWindow(bool open);
    void logFailed();
    void updateMenu();

    QWidget *m_owner;
    QPointer<const TfrmGL> m_view;
    QMetaObject::Connection m_viewFrames;
    ChannelHistory m_history;
    ValueLog::Shown m_shown;
    std::unique_ptr<ChannelsWindow> m_window;
    std::unique_ptr<ValueLogFile> m_log;
    QPointer<QAction> m_channelsAction;
    QPointer<QAction> m_logAction;
    QPointer<QAction> m_stopLogAction;
    bool m_closing = false;
};
