// SPDX-License-Identifier: GPL-3.0-or-later
#include "InTurns.h"

#include "Stats.h"

#include <algorithm>
#include <limits>
#include <utility>

Pairs Pairs::of(const std::vector<double> &over, const std::vector<double> &under, const QString &ranAgain)
{
    Pairs pairs{{}, ranAgain};
    for (std::size_t i = 0; i < std::min(over.size(), under.size()); ++i)
        pairs.ratios.push_back(under[i] > 0 ? over[i] / under[i] : std::numeric_limits<double>::infinity());
    return pairs;
}

double Pairs::median() const
{
    return Stats::median(ratios);
}

int Pairs::medianPair() const
{
    return int(std::find(ratios.begin(), ratios.end(), median()) - ratios.begin());
}

QString Pairs::said() const
{
    QStringList each;
    for (const double ratio : ratios)
        each << QString::number(ratio, 'g', 3);
    QString text =
        QStringLiteral("%1x (pairs %2)").arg(median(), 0, 'g', 3).arg(each.join(QStringLiteral(", ")));
    if (!ranAgain.isEmpty())
        text += QStringLiteral("; ") + ranAgain;
    return text;
}

InTurns::InTurns(QStringList sides, std::vector<int> references, int rounds)
    : m_sides(std::move(sides)), m_references(std::move(references)), m_rounds(rounds)
{}

bool InTurns::runOnce(const Measure &measure)
{
    const int sides = int(m_sides.size());
    m_values.assign(std::size_t(sides), std::vector<double>(std::size_t(m_rounds), 0.0));
    for (int round = 0; round < m_rounds; ++round) {
        for (int i = 0; i < sides; ++i) {
            const int side = round % 2 ? sides - 1 - i : i;
            const std::optional<double> value = measure(side, round);
            if (!value)
                return false;
            m_values[std::size_t(side)][std::size_t(round)] = *value;
        }
    }
    return true;
}

bool InTurns::run(const Measure &measure)
{
    m_spreadSide = -1;
    m_spreadBefore = 0;
    m_spreadAfter = 0;
    if (!runOnce(measure))
        return false;
    for (const int reference : m_references) {
        const double spread = this->spread(reference);
        if (spread > SoundSpread && spread > m_spreadBefore) {
            m_spreadSide = reference;
            m_spreadBefore = spread;
        }
    }
    if (m_spreadSide < 0)
        return true;
    if (!runOnce(measure))
        return false;
    m_spreadAfter = spread(m_spreadSide);
    return true;
}

Pairs InTurns::pairs(int subject, int reference) const
{
    return pairs(values(subject), values(reference));
}

Pairs InTurns::pairs(const std::vector<double> &over, const std::vector<double> &under) const
{
    return Pairs::of(over, under, ranAgain());
}

double InTurns::spread(int side) const
{
    const std::vector<double> &all = values(side);
    if (all.empty())
        return 0;
    const auto [fastest, slowest] = std::minmax_element(all.begin(), all.end());
    return *fastest > 0 ? *slowest / *fastest : std::numeric_limits<double>::infinity();
}

QString InTurns::ranAgain() const
{
    if (m_spreadSide < 0)
        return {};
    QString text = QStringLiteral("run again: the runs of %1 spread %2x")
                       .arg(m_sides.value(m_spreadSide))
                       .arg(m_spreadBefore, 0, 'f', 2);
    if (m_spreadAfter > SoundSpread)
        text += QStringLiteral(", then %1x").arg(m_spreadAfter, 0, 'f', 2);
    return text;
}
