// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace velm
{

/** Chooses the gaps between releases: a steady 4 pattern steps at density 0, irregular gaps and
    occasional bursts followed by a long pause as the density rises toward 1. */
struct ReleaseClock
{
    /** Gap until the next release in pattern steps, always positive; quantised to half steps, or
        to whole steps with an external clock. Steps rng once or twice (never at density 0). */
    double next (float density, bool externalClock);

    /** xorshift32 state, stepped without a zero guard. */
    std::uint32_t rng = 1;
    /** Releases left in the current burst; 0 outside a burst. */
    std::int32_t burstLeft = 0;
};

} // namespace velm
