#include "WorldTestSupport.h"

#include "world/ReleaseClock.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

using velm::ReleaseClock;
using worldtest::nextState;

namespace
{
constexpr std::array<double, 3> burstGaps{0.5, 1.0, 1.5};

/** A state whose next call, outside a burst, starts no burst and picks free gap table entry `entry`. */
std::uint32_t stateForFreeEntry (std::uint32_t entry)
{
    for (std::uint32_t state = 1;; ++state)
    {
        const auto burstDraw = nextState (state);
        const auto gapDraw = nextState (burstDraw);
        if (burstDraw % 1000u >= 800u && gapDraw % 10u == entry)
            return state;
    }
}

/** A state whose next call starts a burst with burstLeft = releases. */
std::uint32_t stateStartingBurst (std::uint32_t releases)
{
    for (std::uint32_t state = 1;; ++state)
    {
        const auto burstDraw = nextState (state);
        if (burstDraw % 1000u < 400u && nextState (burstDraw) % 4u + 2u == releases)
            return state;
    }
}

/** A state whose next call, outside a burst, draws burstDraw / 1000 as its burst chance. */
std::uint32_t stateWithBurstDraw (std::uint32_t burstDraw)
{
    for (std::uint32_t state = 1;; ++state)
        if (nextState (state) % 1000u == burstDraw)
            return state;
}
} // namespace

TEST (ReleaseClock, aDensityOfZeroOrBelowGivesFourStepsAndDrawsNothing)
{
    for (const float density : {0.0f, -0.3f})
    {
        SCOPED_TRACE (testing::Message() << "density " << density);
        ReleaseClock clock;
        clock.rng = 0x6C8E9CF5u;
        clock.burstLeft = 3;
        EXPECT_EQ (clock.next (density, false), 4.0);
        EXPECT_EQ (clock.next (density, true), 4.0);
        EXPECT_EQ (clock.rng, 0x6C8E9CF5u);
        EXPECT_EQ (clock.burstLeft, 0);
    }
}

TEST (ReleaseClock, freeGapsAreBlendedTowardFourAndQuantised)
{
    struct Row
    {
        float density;
        bool externalClock;
        std::uint32_t entry;
        double expected;
    };
    const Row rows[] = {
        {1.0f, false, 0, 0.5},  {1.0f, false, 1, 1.0},  {1.0f, false, 2, 1.5},  {1.0f, false, 3, 2.0},
        {1.0f, false, 4, 3.0},  {1.0f, false, 5, 4.0},  {1.0f, false, 6, 6.0},  {1.0f, false, 7, 8.0},
        {1.0f, false, 8, 12.0}, {1.0f, false, 9, 16.0}, {3.0f, false, 9, 16.0}, // above 1 counts as 1
        {1.0f, true, 0, 1.0},   {1.0f, true, 1, 1.0},   {1.0f, true, 2, 2.0},   // halves round up
        {0.5f, false, 9, 10.0}, {0.5f, false, 0, 2.5},  {0.5f, true, 0, 2.0},   {0.5f, true, 2, 3.0},
        {0.5f, true, 4, 4.0},   {0.25f, false, 0, 3.0},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "density " << row.density << ", external " << row.externalClock
                                         << ", entry " << row.entry);
        ReleaseClock clock;
        clock.rng = stateForFreeEntry (row.entry);
        const auto expectedState = nextState (nextState (clock.rng));

        EXPECT_EQ (clock.next (row.density, row.externalClock), row.expected);
        EXPECT_EQ (clock.rng, expectedState);
        EXPECT_EQ (clock.burstLeft, 0);
    }
}

TEST (ReleaseClock, aBurstGivesOneQuantumThenShortGapsThenALongPause)
{
    for (const std::uint32_t releases : {2u, 5u})
    {
        SCOPED_TRACE (testing::Message() << "burst of " << releases);
        ReleaseClock clock;
        clock.rng = stateStartingBurst (releases);
        auto state = nextState (nextState (clock.rng));

        EXPECT_EQ (clock.next (1.0f, false), 0.5);
        EXPECT_EQ (clock.burstLeft, static_cast<std::int32_t> (releases));

        for (std::uint32_t shortGap = 1; shortGap < releases; ++shortGap)
        {
            state = nextState (state);
            EXPECT_EQ (clock.next (1.0f, false), burstGaps[state % 3u]) << "short gap " << shortGap;
        }

        state = nextState (state);
        const double pause = clock.next (1.0f, false);
        EXPECT_EQ (pause, static_cast<double> (state % 9u + 8u));
        EXPECT_GE (pause, 8.0);
        EXPECT_LE (pause, 16.0);
        EXPECT_EQ (clock.burstLeft, 0);
        EXPECT_EQ (clock.rng, state);
    }
}

TEST (ReleaseClock, aBurstUnderAnExternalClockStepsInWholeSixteenths)
{
    ReleaseClock clock;
    clock.rng = stateStartingBurst (5);
    auto state = nextState (nextState (clock.rng));

    EXPECT_EQ (clock.next (1.0f, true), 1.0);
    for (int shortGap = 0; shortGap < 4; ++shortGap)
    {
        state = nextState (state);
        const double gap = burstGaps[state % 3u];
        EXPECT_EQ (clock.next (1.0f, true), gap == 1.5 ? 2.0 : 1.0) << "short gap " << shortGap;
    }
}

TEST (ReleaseClock, gapsAreAlwaysPositiveMultiplesOfTheQuantum)
{
    const auto seed = static_cast<unsigned> (std::random_device{}());
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    std::mt19937 random{seed};
    std::uniform_real_distribution<float> densities{-0.5f, 1.5f};

    for (const bool externalClock : {false, true})
    {
        ReleaseClock clock;
        clock.rng = static_cast<std::uint32_t> (random()) | 1u;
        const double quantum = externalClock ? 1.0 : 0.5;
        for (int call = 0; call < 5000; ++call)
        {
            const double gap = clock.next (densities (random), externalClock);
            ASSERT_GE (gap, quantum) << "call " << call;
            ASSERT_LE (gap, 16.0) << "call " << call;
            ASSERT_EQ (std::fmod (gap, quantum), 0.0) << "call " << call << ", gap " << gap;
        }
    }
}

TEST (ReleaseClock, aBurstStartsOnlyWhenItsDrawIsStrictlyBelowFourFifthsOfTheDensity)
{
    struct Row
    {
        float density;
        std::uint32_t burstDraw;
        bool burst;
    };
    // The comparison is made in double: 0.4 is not below 0.8 x 0.5.
    for (const auto row : {Row{0.5f, 399, true}, Row{0.5f, 400, false}, Row{1.0f, 799, true},
                           Row{1.0f, 800, false}, Row{0.25f, 199, true}, Row{0.25f, 200, false}})
    {
        SCOPED_TRACE (testing::Message() << "density " << row.density << ", draw " << row.burstDraw);
        ReleaseClock clock;
        clock.rng = stateWithBurstDraw (row.burstDraw);
        clock.next (row.density, false);
        EXPECT_EQ (clock.burstLeft >= 2, row.burst);
    }
}
