// SPDX-License-Identifier: GPL-3.0-or-later
#include "Instrument.h"

#include "ChannelLanes.h"
#include "ChannelsWindow.h"
#include "ErrorBox.h"
#include "GLView.h"
#include "Operator.h"
#include "SensorChannels.h"
#include "SensorDecoder.h"
#include "SteadyClock.h"
#include "frmMain.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QWidget>

const SettingsFile::Key<bool> Instrument::ChannelsOpen{"channels/open",
                                                       "whether the channels window was open"};
const SettingsFile::Key<QByteArray> Instrument::ChannelsGeometry{"channels/geometry",
                                                                 "where the channels window was"};

namespace {

static_assert(ChannelHistory::Channels == SensorChannels::Count);

std::array<QString, ChannelHistory::Channels> readOutNames()
{
    std::array<QString, ChannelHistory::Channels> names;
    for (const SensorChannels::Channel &channel : SensorChannels::All)
        names[std::size_t(channel.number - 1)] = QLatin1String(channel.readOut);
    return names;
}

// The trims' scroll bars run from -TrimLimit to TrimLimit.
constexpr int TrimLimit = 100;
constexpr int LargestValue = 254;

// Every number each read-out can show, whatever the trims: channels 1 and 3
// show an angle from an average of 0 to 254 and a trim; the others show the
// value byte.
const std::array<std::pair<qint32, qint32>, ChannelHistory::Channels> ReadOutRanges{{
    {SensorDecoder::angleX(0, -TrimLimit), SensorDecoder::angleX(LargestValue, TrimLimit)},
    {0, LargestValue},
    {SensorDecoder::angleY(0, -TrimLimit), SensorDecoder::angleY(LargestValue, TrimLimit)},
    {0, LargestValue},
    {0, LargestValue},
    {0, LargestValue},
}};

} // namespace

Instrument::Instrument(QWidget *owner) : m_owner(owner) {}

Instrument::~Instrument()
{
    toolEnding();
    m_window.reset();
    QString failure;
    stopLog(&failure);
}

void Instrument::addMenuEntries(QMenu *menu)
{
    m_channelsAction = menu->addAction(QStringLiteral("Channels"));
    m_channelsAction->setObjectName(QStringLiteral("channelsAction"));
    m_channelsAction->setCheckable(true);
    connect(m_channelsAction, &QAction::triggered, this, [this](bool open) {
        if (open)
            showChannels();
        else
            hideChannels();
    });
    m_logAction = menu->addAction(QStringLiteral("Log values…"));
    m_logAction->setObjectName(QStringLiteral("logAction"));
    connect(m_logAction, &QAction::triggered, this, &Instrument::askForLog);
    m_stopLogAction = menu->addAction(QStringLiteral("Stop logging"));
    m_stopLogAction->setObjectName(QStringLiteral("stopLogAction"));
    connect(m_stopLogAction, &QAction::triggered, this, [this] {
        QString failure;
        if (!stopLog(&failure))
            ErrorBox::show(failure);
    });
    updateMenu();
}

void Instrument::updateMenu()
{
    if (m_channelsAction)
        m_channelsAction->setChecked(m_window && m_window->isVisible());
    if (m_logAction)
        m_logAction->setVisible(!m_log);
    if (m_stopLogAction) {
        m_stopLogAction->setVisible(m_log != nullptr);
        m_stopLogAction->setStatusTip(m_log ? m_log->name() : QString());
    }
}

void Instrument::take(const SensorLink::Batch &batch)
{
    for (const AppliedPacket &packet : batch.packets)
        applied(batch.appliedAt, packet.channel, packet.received, packet.shown);
    if (!batch.packets.empty())
        appliedAll();
}

void Instrument::applied(qint64 timeNs, int channel, quint8 received, qint32 shown)
{
    if (channel < 1 || channel > ChannelHistory::Channels)
        return;
    m_history.add(channel, timeNs, received, shown);
    m_shown[std::size_t(channel - 1)] = shown;
    if (m_log)
        (void)m_log->add(timeNs, channel, received, shown);
}

void Instrument::appliedAll()
{
    if (m_window)
        m_window->pointsAdded(m_view && m_view->frameDue());
}

void Instrument::followView(const TfrmGL *window)
{
    disconnect(m_viewFrames);
    m_view = window;
    if (window && window->glView())
        m_viewFrames = connect(window->glView(), &GLView::frameSwapped, this, [this] {
            if (m_window)
                m_window->viewFrameDrawn();
        });
}

void Instrument::makeWindow()
{
    m_window = std::make_unique<ChannelsWindow>(m_history);
    // A window of its own, beside the main one: closing the main window ends the tool.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window->setChannels(readOutNames(), ReadOutRanges);
    m_window->installEventFilter(this);
    connect(m_window->lanes(), &ChannelLanes::painted, this, &Instrument::channelsFrameDrawn);
    connect(m_window.get(), &ChannelsWindow::failed, this,
            [](const QString &message) { ErrorBox::show(message); });
    SettingsFile settings;
    if (const std::optional<QByteArray> geometry = settings.value(ChannelsGeometry);
        geometry && m_window->restoreGeometry(*geometry))
        return;
    m_window->resize(m_window->sizeHint().expandedTo(QSize(760, 480)));
    placeBesideOwner();
}

void Instrument::placeBesideOwner()
{
    // Where it covers nothing of the main window, if the screen has room:
    // right of it, left of it, below, above.
    const QScreen *screen = m_owner ? m_owner->screen() : nullptr;
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect owner = m_owner->frameGeometry();
    const QSize size = m_window->size();
    for (const QPoint &at :
         {QPoint(owner.right() + 1, owner.top()), QPoint(owner.left() - size.width(), owner.top()),
          QPoint(owner.left(), owner.bottom() + 1), QPoint(owner.left(), owner.top() - size.height())}) {
        if (room.contains(QRect(at, size))) {
            m_window->move(at);
            return;
        }
    }
}

void Instrument::showChannels()
{
    if (!m_window)
        makeWindow();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    rememberWindow(true);
    updateMenu();
}

void Instrument::restoreChannels()
{
    if (SettingsFile().value(ChannelsOpen).value_or(false))
        showChannels();
}

void Instrument::hideChannels()
{
    if (m_window)
        m_window->close();
}

void Instrument::toolEnding()
{
    if (m_closing)
        return;
    if (m_window && m_window->isVisible())
        rememberWindow(true);
    m_closing = true;
}

void Instrument::rememberWindow(bool open)
{
    SettingsFile settings;
    settings.setValue(ChannelsOpen, open);
    if (m_window)
        settings.setValue(ChannelsGeometry, m_window->saveGeometry());
}

bool Instrument::eventFilter(QObject *watched, QEvent *event)
{
    // The operator closed it: the next start leaves it closed. Closed with
    // every window as the tool ends, it opens again at the next start.
    if (watched == m_window.get() && event->type() == QEvent::Close && !m_closing) {
        rememberWindow(false);
        QMetaObject::invokeMethod(this, &Instrument::updateMenu, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void Instrument::startLog(std::unique_ptr<ValueLogFile> log)
{
    QString failure;
    if (m_log && !stopLog(&failure))
        ErrorBox::show(failure);
    m_log = std::move(log);
    // Queued: the log says so from within add(), which must not see it go.
    connect(m_log.get(), &ValueLogFile::writingFailed, this, &Instrument::logFailed, Qt::QueuedConnection);
    updateMenu();
    emit loggingChanged(true);
}

bool Instrument::stopLog(QString *failure)
{
    if (!m_log)
        return true;
    const bool complete = m_log->finish();
    if (!complete) {
        Operator::say(QStringLiteral("logging to %1 stopped: %2; it holds the first %3 rows")
                          .arg(Operator::shown(m_log->name()), m_log->failureReason())
                          .arg(m_log->rowsWritten()));
        if (failure)
            *failure = m_log->failureMessage();
    }
    m_log.reset();
    updateMenu();
    emit loggingChanged(false);
    return complete;
}

void Instrument::logFailed()
{
    if (!m_log || !m_log->failed())
        return;
    Operator::say(QStringLiteral("logging to %1 stopped: %2; it holds the first %3 rows")
                      .arg(Operator::shown(m_log->name()), m_log->failureReason())
                      .arg(m_log->rowsWritten()));
    const QString message = m_log->failureMessage();
    m_log.reset();
    updateMenu();
    emit loggingChanged(false);
    ErrorBox::show(message);
}

void Instrument::askForLog()
{
    const QString path =
        QFileDialog::getSaveFileName(m_owner, QStringLiteral("Log values"), QStringLiteral("values.csv"),
                                     QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    QString error;
    bool exists = false;
    // The dialog has asked whether to replace a file that is there.
    auto log = ValueLogFile::create(path, SteadyClock::nowNs(), m_shown, error, exists,
                                    ValueLogFile::Existing::Replace);
    if (!log) {
        Operator::say(QStringLiteral("cannot log to %1: %2").arg(Operator::shown(path), error));
        ErrorBox::show(QStringLiteral("Cannot log to %1: %2").arg(path, error));
        return;
    }
    startLog(std::move(log));
}
