// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QMenu;
class TfrmGL;

// "Level here" in the view's menu: moves the trims of channels 1, 2 and 3
// (ScrollBarCentrX, ScrollBarCentrY, ScrollBarCentrZ) as the operator would, to
// where the readings as they stand show the model level (Levelling). Their
// change handlers run, so each channel's next packet counts with its new trim,
// as after a moved slider, and the link shows the three angles with the new
// trims at once (SensorLink::reapplyTrims), so that the next frame shows the
// model level without waiting for a packet. A channel that has sent nothing yet
// keeps its trim;
// one whose trim would leave its range stops at the end, and standard error says
// which channel and how far from level it stays. GUI thread only.
class LevelHere : public QObject
{
    Q_OBJECT

public:
    explicit LevelHere(TfrmGL *window);

    // "Level here", at the end of menu.
    void addMenuEntry(QMenu *menu);
    // What the entry does.
    void level();

private:
    TfrmGL *m_window;
};
