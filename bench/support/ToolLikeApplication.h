// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BenchFolder.h"
#include "RenderingDefaults.h"

#include <QApplication>
#include <QDir>

// The application of a benchmark that makes the tool's window, or a window like
// its view, in its own process: it starts as the tool's main starts, with the
// tool's rendering choices made before Qt is, and works in the source tree's
// data folder, where the window finds its aircraft, with its settings in a
// folder of its own. The tool's window makes its memory choice
// (KeepLargeBlocksMapped) at its first frame; a window of the benchmark's own
// makes it there too.
class ToolLikeApplication : public QApplication
{
public:
    ToolLikeApplication(int &argc, char **argv) : QApplication(chooseAsTheTool(argc), argv)
    {
        QDir::setCurrent(QStringLiteral(ATTITUDE_DATA_DIR));
    }

    [[nodiscard]] const BenchFolder &folder() const { return m_folder; }

private:
    BenchFolder m_folder;

    static int &chooseAsTheTool(int &argc)
    {
        ChooseRenderingDefaults();
        return argc;
    }
};
