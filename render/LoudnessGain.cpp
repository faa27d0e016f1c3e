// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoudnessGain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// As libebur128 has them: the offset of the loudness scale and the two gates.
constexpr double loudnessOffset = -0.691;
constexpr double absoluteGate = -70.0;
constexpr double relativeGate = -10.0;

double loudnessOf (double energy)
{
    return 10.0 * std::log10 (energy) + loudnessOffset;
}

} // namespace

double energyOfLoudness (double loudness)
{
    return std::pow (10.0, (loudness - loudnessOffset) / 10.0);
}

double gatedLoudness (const std::vector<double>& blockEnergies, double gainDecibels)
{
    const double factor = std::pow (10.0, gainDecibels / 10.0);
    const double absoluteThreshold = energyOfLoudness (absoluteGate);
    double sum = 0.0;
    long long count = 0;
    for (const double energy : blockEnergies)
        if (energy * factor >= absoluteThreshold)
        {
            sum += energy * factor;
            ++count;
        }
    if (count == 0)
        return -std::numeric_limits<double>::infinity();

    const double relativeThreshold = sum / static_cast<double> (count) * std::pow (10.0, relativeGate / 10.0);
    double gatedSum = 0.0;
    long long gatedCount = 0;
    for (const double energy : blockEnergies)
        if (energy * factor >= absoluteThreshold && energy * factor >= relativeThreshold)
        {
            gatedSum += energy * factor;
            ++gatedCount;
        }
    return loudnessOf (gatedSum / static_cast<double> (gatedCount));
}

LoudnessGain gainToReach (const std::vector<double>& blockEnergies, double target)
{
    // The loudness follows the gain one for one between the gains at which a block crosses a gate,
    // so stepping by the distance left lands on the target within a few steps, unless the target
    // lies in a jump at a crossing; the nearest gain seen is kept.
    constexpr int mostSteps = 32;
    constexpr double closeEnough = 1.0e-6;
    double loudest = 0.0;
    for (const double energy : blockEnergies)
        loudest = std::max (loudest, energy);
    LoudnessGain best{0.0, -std::numeric_limits<double>::infinity()};
    if (loudest <= 0.0)
        return best;

    double gain = target - loudnessOf (loudest);
    for (int step = 0; step < mostSteps; ++step)
    {
        // The loudest block never falls below the target, so every step lets some block pass the gates.
        const double loudness = gatedLoudness (blockEnergies, gain);
        if (!std::isfinite (best.loudness) ||
            std::abs (loudness - target) < std::abs (best.loudness - target))
            best = {gain, loudness};
        if (std::abs (loudness - target) < closeEnough)
            break;
        gain += target - loudness;
    }
    return best;
}
