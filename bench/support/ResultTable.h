// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InTurns.h"

#include <QString>

#include <cstdio>

// One line of the benchmark table: a figure, what it measured, the goal it is
// held against and whether it meets it. scripts/bench gathers the lines of every
// benchmark and prints them as one table; a line is tab-separated and starts
// with "ROW" so that the programs' other output can go beside it. A line
// "PART\t<name>" says that the rows after it belong to the benchmark's part of
// that name, which its --only runs alone (BenchCommandLine::Parts).
namespace ResultTable {

// nanoseconds as "1.29 ms"
[[nodiscard]] inline QString ms(double nanoseconds, int decimals = 2)
{
    return QString::number(nanoseconds / 1e6, 'f', decimals) + QStringLiteral(" ms");
}

// CPU time per second (1 is one core busy) as "8.3% of one core"
[[nodiscard]] inline QString percentOfACore(double cores)
{
    return QStringLiteral("%1% of one core").arg(cores * 100.0, 0, 'f', 1);
}

// A goal: the one definition of a figure's limit, from which both the table's
// text and the check come. The figure is checked in the goal's own unit (ms,
// %, x...). A goal relative to another figure names it as its basis ("render +
// 1 ms"), and its text shows the limit that follows from it.
class Goal
{
public:
    // decimals: those the limit is written with; -1 writes it as short as it is exact.
    static Goal below(double limit, const char *unit = "", int decimals = -1)
    {
        return {Compare::Below, limit, unit, decimals};
    }
    static Goal atMost(double limit, const char *unit = "", int decimals = -1)
    {
        return {Compare::AtMost, limit, unit, decimals};
    }
    static Goal above(double limit, const char *unit = "", int decimals = -1)
    {
        return {Compare::Above, limit, unit, decimals};
    }
    static Goal exactly(double value, const char *unit = "") { return {Compare::Exactly, value, unit, -1}; }

    // The same goal, said as following from basis.
    [[nodiscard]] Goal from(const QString &basis) const
    {
        Goal goal = *this;
        goal.m_basis = basis;
        return goal;
    }

    [[nodiscard]] bool met(double value) const
    {
        switch (m_compare) {
        case Compare::Below:
            return value < m_limit;
        case Compare::AtMost:
            return value <= m_limit;
        case Compare::Above:
            return value > m_limit;
        case Compare::Exactly:
            break;
        }
        return value == m_limit;
    }

    [[nodiscard]] QString text() const
    {
        const QString limit =
            (m_decimals < 0 ? QString::number(m_limit) : QString::number(m_limit, 'f', m_decimals)) + m_unit;
        // A goal of nothing at all reads best as the bare figure: "0", "0 s".
        static const char *const words[] = {"< ", "<= ", "> ", "exactly "};
        const QString compare = m_compare == Compare::Exactly && m_limit == 0
                                    ? QString()
                                    : QString(QLatin1String(words[int(m_compare)]));
        return compare + (m_basis.isEmpty() ? limit : m_basis + QStringLiteral(" = ") + limit);
    }

private:
    enum class Compare
    {
        Below,
        AtMost,
        Above,
        Exactly
    };

    Goal(Compare compare, double limit, const char *unit, int decimals)
        : m_compare(compare), m_limit(limit), m_unit(QLatin1String(unit)), m_decimals(decimals)
    {}

    Compare m_compare;
    double m_limit;
    QString m_unit;
    int m_decimals;
    QString m_basis;
};

inline void printRow(const QString &figure, const QString &measured, const QString &goal, const char *verdict)
{
    std::printf("ROW\t%s\t%s\t%s\t%s\n", qPrintable(figure), qPrintable(measured), qPrintable(goal), verdict);
    std::fflush(stdout);
}

// A figure held against its goal: value is the figure in the goal's own unit.
inline void row(const QString &figure, const QString &measured, const Goal &goal, double value)
{
    printRow(figure, measured, goal.text(), goal.met(value) ? "met" : "MISSED");
}

// A figure shown for reference, with no goal of its own.
inline void info(const QString &figure, const QString &measured)
{
    printRow(figure, measured, QStringLiteral("-"), "");
}

// The rows printed from now on are those of the benchmark's part name.
inline void part(const char *name)
{
    std::printf("PART\t%s\n", name);
    std::fflush(stdout);
}

// A ratio goal, held by the median of pairs, each of which the row shows.
inline void ratioRow(const QString &figure, const Pairs &pairs, const Goal &goal)
{
    row(figure + QStringLiteral(", median of %1 pairs").arg(pairs.count()), pairs.said(), goal,
        pairs.median());
}

} // namespace ResultTable
