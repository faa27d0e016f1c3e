// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/ReleaseClock.h"

#include "world/Xorshift.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velm
{
namespace
{
// Picks the gap to the next release from its random stream, either inside a burst or freely, then
// pulls it toward the neutral gap as density falls and rounds it to the clock's grid.
constexpr std::array<double, 3> BURST_GAPS{0.5, 1.0, 1.5};
constexpr std::array<double, 10> FREE_GAPS{0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0};
constexpr double neutralGap = 4.0;
} // namespace

double ReleaseClock::next (float density, bool externalClock)
{
    const double d = std::clamp (static_cast<double> (density), 0.0, 1.0);
    if (d == 0.0)
    {
        burstLeft = 0;
        return neutralGap;
    }

    const double quantum = externalClock ? 1.0 : 0.5;
    double gap = 0.0;

    if (burstLeft >= 1)
    {
        rng = xorshift32 (rng);
        burstLeft -= 1;
        // The last release of a burst is followed by a pause of 8 to 16 steps.
        gap = burstLeft == 0 ? static_cast<double> (rng % 9u + 8u) : BURST_GAPS[rng % 3u];
    }
    else
    {
        rng = xorshift32 (rng);
        const double burstDraw = static_cast<double> (rng % 1000u) / 1000.0;
        // Drawn before the branch, so both outcomes use up two numbers.
        rng = xorshift32 (rng);
        if (burstDraw < 0.8 * d)
        {
            burstLeft = static_cast<std::int32_t> (rng % 4u) + 2;
            gap = quantum;
        }
        else
        {
            gap = FREE_GAPS[rng % 10u];
        }
    }

    // At density 0.5 a gap of 16 becomes (16 - 4) * 0.5 + 4 = 10.
    const double blended = (gap - neutralGap) * d + neutralGap;
    const double quantised = quantum * std::round (blended / quantum);
    return std::max (quantised, quantum);
}

} // namespace velm
