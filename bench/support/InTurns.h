// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Ratios of a figure to its reference, one a pair of runs: a goal holds their
// median. ranAgain says why the pairs were measured twice, if they were.
struct Pairs
{
    std::vector<double> ratios;
    QString ranAgain;

    // Each pair's ratio of over[i] to under[i].
    [[nodiscard]] static Pairs of(const std::vector<double> &over, const std::vector<double> &under,
                                  const QString &ranAgain = {});

    [[nodiscard]] double median() const;
    // The pair whose ratio is the median.
    [[nodiscard]] int medianPair() const;
    [[nodiscard]] int count() const { return int(ratios.size()); }
    // "1.23x (pairs 1.20, 1.25, ...)", and why they were run again.
    [[nodiscard]] QString said() const;
};

// The one way a benchmark holds a figure to a reference measured in the same
// run, on the same machine: every side (the tool, its references) measured
// alike, once a round, in an order that turns at every round (forwards, then
// backwards), so that a drift of the machine's speed falls on every side alike.
// Each round gives one pair of a figure and its reference; a goal holds the
// median of the pairs' ratios. A single pair, or the median of three or five,
// crossed goals from one run of a build to the next.
//
// Where one of the references' own runs spread more than SoundSpread (its
// slowest over its fastest), the machine changed its pace while the rounds ran,
// and a median of such pairs says more of the machine than of the tool: all the
// rounds run once more, that set stands, and its rows say so.
class InTurns
{
public:
    // At least seven pairs for every ratio a goal holds.
    static constexpr int Rounds = 7;
    static constexpr double SoundSpread = 1.5;

    // One run of a side in a round: its figure in its own unit (CPU per second,
    // ns...), larger meaning costlier; nothing when it failed, which ends them
    // all. A run may keep further figures of its own, by side and round: those
    // of a set run again are overwritten.
    using Measure = std::function<std::optional<double>(int side, int round)>;

    // sides: each side's name as the table says it ("the floor"); references:
    // the sides that figures are held to, whose spread is watched.
    InTurns(QStringList sides, std::vector<int> references, int rounds = Rounds);

    // Runs the rounds, and once more if a reference spread too much. False when
    // a run failed.
    [[nodiscard]] bool run(const Measure &measure);

    [[nodiscard]] int rounds() const { return m_rounds; }
    // Each round's figure of a side.
    [[nodiscard]] const std::vector<double> &values(int side) const { return m_values[std::size_t(side)]; }
    // Each round's figure of subject over reference's.
    [[nodiscard]] Pairs pairs(int subject, int reference) const;
    // Any other figures of the same runs, by round: over[i] / under[i].
    [[nodiscard]] Pairs pairs(const std::vector<double> &over, const std::vector<double> &under) const;
    // A side's slowest run over its fastest.
    [[nodiscard]] double spread(int side) const;
    // Empty, or "run again: the runs of the floor spread 1.62x" (and, when
    // they still did, "then 1.55x").
    [[nodiscard]] QString ranAgain() const;

private:
    [[nodiscard]] bool runOnce(const Measure &measure);

    QStringList m_sides;
    std::vector<int> m_references;
    int m_rounds;
    std::vector<std::vector<double>> m_values;
    // The reference that spread too much in the first set, how much, and how
    // much in the set that stands.
    int m_spreadSide = -1;
    double m_spreadBefore = 0;
    double m_spreadAfter = 0;
};
