// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// A temporary folder of the benchmark's own. It holds the settings of the
// tool's window made in the benchmark and of every tool started from it, so
// that a benchmark never reads or writes the user's.
class BenchFolder
{
public:
    BenchFolder()
    {
        if (m_dir.isValid())
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    }

    // False when no folder could be made: the settings would then be the user's.
    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    [[nodiscard]] QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
