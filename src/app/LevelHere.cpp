// SPDX-License-Identifier: GPL-3.0-or-later
#include "LevelHere.h"

#include "Levelling.h"
#include "Operator.h"
#include "SensorChannels.h"
#include "frmMain.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>

namespace {

// The trim of channels 1, 2 and 3, by channel.
constexpr const char *Trims[] = {nullptr, "ScrollBarCentrX", "ScrollBarCentrY", "ScrollBarCentrZ"};

// The line for a channel left short of level: its read-out's name, the trim it
// stops at, the trim it would need and the degrees it stays off.
QString shortOfLevel(int channel, int trim, int wanted, int degreesLeft)
{
    return QStringLiteral("Level here: channel %1 (%2) cannot be levelled: its trim would be %3, "
                          "beyond %4; it stops there, %5 degrees from level")
        .arg(channel)
        .arg(QLatin1String(SensorChannels::of(channel).readOut))
        .arg(wanted)
        .arg(trim)
        .arg(qAbs(degreesLeft));
}

} // namespace

LevelHere::LevelHere(TfrmGL *window) : QObject(window), m_window(window) {}

void LevelHere::addMenuEntry(QMenu *menu)
{
    QAction *action = menu->addAction(QStringLiteral("Level here"));
    action->setObjectName(QStringLiteral("levelHereAction"));
    connect(action, &QAction::triggered, this, &LevelHere::level);
}

void LevelHere::level()
{
    SensorLink &link = m_window->link();
    const Levelling::Result result = Levelling::level(link.decoder(), link.settings());
    for (int channel = 1; channel <= 3; ++channel) {
        const Levelling::Channel &found = result[std::size_t(channel)];
        if (!found.received)
            continue;
        // setValue, as a dragged slider ends: the trim's handler passes it on.
        m_window->control<QScrollBar>(Trims[channel])->setValue(found.trim);
        if (!found.levelled())
            Operator::say(shortOfLevel(channel, found.trim, found.wanted, found.angleLeft));
    }
    // Shown level on the next frame, not only from each channel's next packet.
    link.reapplyTrims();
}
