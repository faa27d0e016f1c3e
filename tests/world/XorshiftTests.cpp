// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/Xorshift.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

TEST (Xorshift, stepsThroughMarsagliasPublishedSequence)
{
    // The first outputs of xorshift32 (13, 17, 5) from the seed of Marsaglia's paper, "Xorshift RNGs" (2003).
    constexpr std::array<std::uint32_t, 4> published{723471715u, 2497366906u, 2064144800u, 2008045182u};
    std::uint32_t state = 2463534242u;
    for (const auto expected : published)
    {
        state = velm::xorshift32 (state);
        EXPECT_EQ (state, expected);
    }
}

TEST (Xorshift, aStateOfZeroStaysZero)
{
    EXPECT_EQ (velm::xorshift32 (0u), 0u);
}
