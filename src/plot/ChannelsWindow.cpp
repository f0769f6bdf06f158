// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChannelsWindow.h"

#include "ChannelLanes.h"
#include "SteadyClock.h"
#include "ValueLog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &text, bool checkable)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(checkable);
    // Space is the window's: no button takes it as a click.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

ChannelsWindow::ChannelsWindow(const ChannelHistory &history, QWidget *parent)
    : QWidget(parent, Qt::Window), m_history(history), m_pacer([this] { m_lanes->update(); })
{
    setObjectName(QStringLiteral("ChannelsWindow"));
    setWindowTitle(QStringLiteral("Channels"));

    m_lanes = new ChannelLanes(history, this);
    m_lanes->setObjectName(QStringLiteral("lanes"));
    m_lanes->setFocusPolicy(Qt::StrongFocus);
    m_lanes->setWallClock(SteadyClock::nowNs(), QDateTime::currentMSecsSinceEpoch());
    connect(m_lanes, &ChannelLanes::painted, this, [this] { m_pacer.frameDrawn(); });

    m_pauseButton = button(this, "pauseButton", QStringLiteral("Pause"), true);
    connect(m_pauseButton, &QAbstractButton::toggled, this, &ChannelsWindow::setPaused);
    auto *space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WindowShortcut);
    connect(space, &QShortcut::activated, this, [this] { setPaused(!m_paused); });

    auto *spanLabel = new QLabel(QStringLiteral("Last"), this);
    m_spanBox = new QSpinBox(this);
    m_spanBox->setObjectName(QStringLiteral("spanBox"));
    m_spanBox->setRange(MinSpanSeconds, MaxSpanSeconds);
    m_spanBox->setValue(DefaultSpanSeconds);
    m_spanBox->setSuffix(QStringLiteral(" s"));
    m_spanBox->setFocusPolicy(Qt::ClickFocus);
    spanLabel->setBuddy(m_spanBox);
    connect(m_spanBox, &QSpinBox::valueChanged, this, &ChannelsWindow::setSpanSeconds);
    // Space pauses again once the span is typed in.
    connect(m_spanBox, &QSpinBox::editingFinished, m_lanes, qOverload<>(&QWidget::setFocus));

    m_fitBox = new QCheckBox(QStringLiteral("Fit to data"), this);
    m_fitBox->setObjectName(QStringLiteral("fitBox"));
    m_fitBox->setChecked(true);
    m_fitBox->setFocusPolicy(Qt::NoFocus);
    m_fitBox->setToolTip(
        QStringLiteral("Each lane's range fits its data; off, each shows its channel's full range"));
    connect(m_fitBox, &QCheckBox::toggled, m_lanes, &ChannelLanes::setFit);

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_pauseButton);
    controls->addSpacing(8);
    controls->addWidget(spanLabel);
    controls->addWidget(m_spanBox);
    controls->addSpacing(8);
    controls->addWidget(m_fitBox);
    controls->addSpacing(8);
    for (int c = 1; c <= ChannelHistory::Channels; ++c) {
        QPushButton *lane = button(this, "", QString::number(c), true);
        lane->setObjectName(QStringLiteral("lane%1").arg(c));
        lane->setChecked(true);
        lane->setToolTip(QStringLiteral("Shows or hides this lane"));
        lane->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(lane, &QAbstractButton::toggled, this,
                [this, c](bool shown) { m_lanes->setLaneShown(c, shown); });
        m_laneButtons[std::size_t(c - 1)] = lane;
        controls->addWidget(lane);
    }
    controls->addStretch(1);
    QPushButton *picture = button(this, "savePicture", QStringLiteral("Save picture…"), false);
    connect(picture, &QAbstractButton::clicked, this, &ChannelsWindow::askForPicture);
    controls->addWidget(picture);
    QPushButton *data = button(this, "saveData", QStringLiteral("Save data…"), false);
    connect(data, &QAbstractButton::clicked, this, &ChannelsWindow::askForData);
    controls->addWidget(data);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(controls);
    layout->addWidget(m_lanes, 1);
    m_lanes->setFocus();
}

ChannelsWindow::~ChannelsWindow() = default;

void ChannelsWindow::setChannels(
    const std::array<QString, ChannelHistory::Channels> &names,
    const std::array<std::pair<qint32, qint32>, ChannelHistory::Channels> &ranges)
{
    m_lanes->setNames(names);
    m_lanes->setFullRanges(ranges);
    for (int c = 1; c <= ChannelHistory::Channels; ++c) {
        QAbstractButton *lane = m_laneButtons[std::size_t(c - 1)];
        lane->setText(names[std::size_t(c - 1)]);
        lane->setMaximumWidth(lane->fontMetrics().horizontalAdvance(lane->text()) + 24);
    }
}

bool ChannelsWindow::drawing() const
{
    return isVisible() && !isMinimized() && !m_paused;
}

void ChannelsWindow::pointsAdded(bool viewFrameDue)
{
    if (!drawing())
        return;
    m_waitingForView = viewFrameDue;
    if (!viewFrameDue)
        requestFrame();
}

void ChannelsWindow::viewFrameDrawn()
{
    if (std::exchange(m_waitingForView, false) && drawing())
        requestFrame();
}

void ChannelsWindow::requestFrame()
{
    const QScreen *shownOn = screen();
    m_pacer.setInterval(FramePacer::intervalFor(shownOn ? shownOn->refreshRate() : 0));
    m_pacer.request();
}

void ChannelsWindow::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    {
        const QSignalBlocker blocker(m_pauseButton);
        m_pauseButton->setChecked(paused);
    }
    m_pauseButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_lanes->setFollowing(!paused);
}

void ChannelsWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Back from minimised: a window manager that kept it mapped meanwhile
    // exposes nothing, and what came meanwhile was not drawn.
    if (event->type() == QEvent::WindowStateChange && !isMinimized() && !m_paused)
        m_lanes->update();
}

void ChannelsWindow::setSpanSeconds(int seconds)
{
    m_lanes->setSpan(qint64(seconds) * ChannelHistory::NanosecondsPerSecond);
}

void ChannelsWindow::askForPicture()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save picture"), QStringLiteral("channels.png"),
                                     QStringLiteral("PNG pictures (*.png)"));
    if (!path.isEmpty())
        savePicture(path);
}

void ChannelsWindow::askForData()
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save data"), QStringLiteral("channels.csv"),
                                     QStringLiteral("CSV files (*.csv)"));
    if (!path.isEmpty())
        saveData(path);
}

bool ChannelsWindow::savePicture(const QString &path)
{
    // Written whole or not at all, as the file dialog asked whether to replace it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !m_lanes->grab().save(&file, "PNG") || !file.commit()) {
        emit failed(QStringLiteral("Cannot save the picture to %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool ChannelsWindow::saveData(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        emit failed(QStringLiteral("Cannot save the data to %1: %2").arg(path, file.errorString()));
        return false;
    }
    // The rows' times run from the oldest point kept, on the wall clock of now.
    const qint64 nowNs = SteadyClock::nowNs();
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 start = m_history.oldestTime().value_or(nowNs);
    ValueLog log(&file, start, nowMs - (nowNs - start) / 1'000'000);
    m_history.forEachInOrder([&](int channel, const ChannelHistory::Point &point) {
        log.add(point.time, channel, point.received, point.shown);
    });
    if (!log.flush() || !file.commit()) {
        emit failed(QStringLiteral("Cannot save the data to %1: %2")
                        .arg(path, log.failed() ? log.failureReason() : file.errorString()));
        return false;
    }
    return true;
}
