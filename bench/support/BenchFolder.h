// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// A temporary folder of the benchmark's own. It holds the settings of the
// tool's window made in the benchmark and of every tool started from it, so
// that a benchmark never reads or writes the user's. Without it the settings
// would be the user's: the benchmark ends, saying so.
class BenchFolder
{
public:
    BenchFolder()
    {
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "no temporary folder for the settings: %s\n",
                         qPrintable(m_dir.errorString()));
            std::exit(1);
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    }

    [[nodiscard]] QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
