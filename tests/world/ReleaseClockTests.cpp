// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/ReleaseClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <vector>

using velm::ReleaseClock;

namespace
{
/** One call of the clock as seen from outside: the gap, and whether a burst was under way before and after.
 */
struct Release
{
    double gap;
    // Together with burstLeftAfter this tells the kinds of release apart: false and 0 is a free
    // gap, false and above 0 starts a burst, true belongs to one.
    bool inBurstBefore;
    int burstLeftAfter;
};

/** The seed of the clock's stream: QUENARI_TEST_SEED overrides the one each test picks. */
std::uint32_t seedOr (std::uint32_t fallback)
{
    // Base 0 lets the variable hold decimal, 0x hexadecimal or octal digits. Setting the lowest
    // bit keeps the state from being zero, even for text that is no number.
    if (const char* text = std::getenv ("QUENARI_TEST_SEED"))
        return static_cast<std::uint32_t> (std::strtoul (text, nullptr, 0)) | 1u;
    return fallback;
}

std::vector<Release> releases (std::uint32_t seed, float density, bool externalClock, int count)
{
    ReleaseClock clock;
    // The stream starts directly from the seed, so two runs with equal arguments give the same
    // list.
    clock.rng = seed;
    std::vector<Release> seen;
    seen.reserve (static_cast<std::size_t> (count));
    for (int call = 0; call < count; ++call)
    {
        // Read before the call, because next changes burstLeft.
        const bool inBurst = clock.burstLeft > 0;
        const double gap = clock.next (density, externalClock);
        seen.push_back ({gap, inBurst, clock.burstLeft});
    }
    return seen;
}

/** The gaps chosen freely, outside any burst and starting none. */
std::map<double, int> freeGaps (const std::vector<Release>& seen)
{
    // Doubles can serve as keys here because the gaps are multiples of 0.5 or 1, which are exact
    // in binary, so equal gaps fall on one key.
    std::map<double, int> counts;
    for (const auto& release : seen)
        if (!release.inBurstBefore && release.burstLeftAfter == 0)
            ++counts[release.gap];
    return counts;
}

std::set<double> valuesOf (const std::map<double, int>& counts)
{
    std::set<double> values;
    for (const auto& [value, count] : counts)
        values.insert (value);
    return values;
}

// Enough for each free gap to turn up even at density 1. A burst then follows four of five free
// releases and takes 3.5 more calls on average, which leaves about 2100 free gaps, some 210 for
// each of ten values.
constexpr int manyReleases = 40000;
} // namespace

TEST (ReleaseClock, aDensityOfZeroOrBelowGivesFourStepsAndDrawsNothing)
{
    for (const float density : {0.0f, -0.3f})
    {
        SCOPED_TRACE (testing::Message() << "density " << density);
        ReleaseClock clock;
        clock.rng = 0x6C8E9CF5u;
        // Starts in the middle of a burst, to show that a density of zero ends it as well.
        clock.burstLeft = 3;
        EXPECT_EQ (clock.next (density, false), 4.0);
        EXPECT_EQ (clock.next (density, true), 4.0);
        // Unchanged after both calls, so a stretch of zero density does not shift the random
        // stream that follows.
        EXPECT_EQ (clock.rng, 0x6C8E9CF5u);
        EXPECT_EQ (clock.burstLeft, 0);
    }
}

TEST (ReleaseClock, freeGapsAreTheTableBlendedTowardFourStepsAndQuantised)
{
    // The free table is 0.5, 1, 1.5, 2, 3, 4, 6, 8, 12 and 16 steps. At density d each is pulled toward
    // 4 steps by (1 - d) and rounded to the quantum, halves away from zero; worked out by hand here.
    struct Row
    {
        float density;
        bool externalClock;
        std::set<double> gaps;
    };
    // At density 0.5 the entry 0.5 becomes 4 - 0.5 x 3.5 = 2.25, which rounds to 2.5 in half steps
    // and to 2 in whole ones. The entry 1 becomes 2.5, so in half steps the two share a gap, and
    // the ten entries leave eight different values.
    const Row rows[] = {
        {1.0f, false, {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0}},
        {3.0f, false, {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0}}, // above 1 counts as 1
        {1.0f, true, {1.0, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0}},            // 0.5 and 1.5 round up
        {0.5f, false, {2.5, 3.0, 3.5, 4.0, 5.0, 6.0, 8.0, 10.0}},
        {0.5f, true, {2.0, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}},
    };

    const auto seed = seedOr (0x2545F491u);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "density " << row.density << ", external " << row.externalClock
                                         << ", seed " << seed);
        // Compares which gaps occur and not how often, since entries that round to the same gap
        // make it more frequent.
        EXPECT_EQ (valuesOf (freeGaps (releases (seed, row.density, row.externalClock, manyReleases))),
                   row.gaps);
    }
}

TEST (ReleaseClock, everyFreeGapIsEquallyLikely)
{
    const auto seed = seedOr (0x9E3779B9u);
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    // At density 1 nothing is pulled toward 4 steps and half steps keep all ten entries apart, so
    // each entry can be counted by its gap.
    const auto counts = freeGaps (releases (seed, 1.0f, false, 200000));
    ASSERT_EQ (counts.size(), 10u);

    int total = 0;
    for (const auto& [gap, count] : counts)
        total += count;
    // The share is taken among free gaps alone, so the releases spent on bursts do not distort it.
    for (const auto& [gap, count] : counts)
        EXPECT_NEAR (static_cast<double> (count) / total, 0.1, 0.01) << "gap " << gap;
}

TEST (ReleaseClock, aBurstBeginsAtFourFifthsOfTheDensityOfFreeReleases)
{
    const auto seed = seedOr (0x68E31DA4u);
    for (const float density : {0.25f, 0.5f, 1.0f})
    {
        SCOPED_TRACE (testing::Message() << "density " << density << ", seed " << seed);
        int free = 0, bursts = 0;
        for (const auto& release : releases (seed, density, false, 200000))
        {
            // No burst can start inside another, so only releases outside one count toward the
            // chance.
            if (release.inBurstBefore)
                continue;
            ++free;
            bursts += release.burstLeftAfter > 0 ? 1 : 0;
        }
        // A density of 0.25 gives a chance of 0.2, and a density of 1 gives 0.8.
        EXPECT_NEAR (static_cast<double> (bursts) / free, 0.8 * density, 0.01);
    }
}

TEST (ReleaseClock, aBurstIsOneQuantumThenShortGapsThenAPauseOfEightToSixteenSteps)
{
    const auto seed = seedOr (0x1B873593u);
    for (const bool externalClock : {false, true})
    {
        SCOPED_TRACE (testing::Message() << "external " << externalClock << ", seed " << seed);
        const double quantum = externalClock ? 1.0 : 0.5;
        const std::set<double> shortGaps =
            externalClock ? std::set<double>{1.0, 2.0} : std::set<double>{0.5, 1.0, 1.5};
        const auto seen = releases (seed, 1.0f, externalClock, manyReleases);

        std::map<int, int> burstLengths;
        std::set<double> pauses, shortGapsSeen;
        for (std::size_t i = 0; i < seen.size(); ++i)
        {
            // Goes on only from a release that starts a burst.
            if (seen[i].inBurstBefore || seen[i].burstLeftAfter == 0)
                continue;
            const int length = seen[i].burstLeftAfter;
            // The list ends before this burst does, so its pause cannot be read. No later burst
            // can have begun either.
            if (i + static_cast<std::size_t> (length) >= seen.size())
                break;
            ++burstLengths[length];
            EXPECT_EQ (seen[i].gap, quantum) << "the release that starts a burst, at " << i;
            // A burst of length 3 that starts at i has its short gaps at i + 1 and i + 2 and its
            // pause at i + 3.
            for (int shortGap = 1; shortGap < length; ++shortGap)
                shortGapsSeen.insert (seen[i + static_cast<std::size_t> (shortGap)].gap);
            const auto& pause = seen[i + static_cast<std::size_t> (length)];
            // The pause is the last release of the burst, so the next one is free again.
            EXPECT_EQ (pause.burstLeftAfter, 0);
            pauses.insert (pause.gap);
        }

        // A burst holds two to five releases after the one that starts it, each as likely.
        ASSERT_EQ (burstLengths.size(), 4u);
        EXPECT_EQ (burstLengths.begin()->first, 2);
        EXPECT_EQ (burstLengths.rbegin()->first, 5);
        int bursts = 0;
        for (const auto& [length, count] : burstLengths)
            bursts += count;
        for (const auto& [length, count] : burstLengths)
            EXPECT_NEAR (static_cast<double> (count) / bursts, 0.25, 0.03) << "bursts of " << length;
        // Set equality works both ways: each allowed gap must have turned up, and no other.
        EXPECT_EQ (shortGapsSeen, shortGaps);
        EXPECT_EQ (pauses, (std::set<double>{8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0}));
    }
}

TEST (ReleaseClock, gapsAreAlwaysPositiveMultiplesOfTheQuantum)
{
    const auto seed = static_cast<unsigned> (seedOr (std::random_device{}()));
    SCOPED_TRACE (testing::Message() << "seed " << seed << " (QUENARI_TEST_SEED repeats it)");
    std::mt19937 random{seed};
    // Reaches past both ends of the range from 0 to 1. A new density for each call also changes it
    // in the middle of a burst and at times cuts the burst off.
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
            // The remainder is exact for multiples of 0.5 and 1, so it can be compared with zero
            // without a tolerance.
            ASSERT_EQ (std::fmod (gap, quantum), 0.0) << "call " << call << ", gap " << gap;
        }
    }
}

TEST (ReleaseClock, theSameSeedGivesTheSameGaps)
{
    const auto seed = seedOr (0xCAFEF00Du);
    const auto first = releases (seed, 0.7f, false, 2000);
    const auto second = releases (seed, 0.7f, false, 2000);
    // Differs from the first seed in a single bit and stays odd.
    const auto other = releases (seed ^ 0x10u, 0.7f, false, 2000);
    int differences = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_EQ (first[i].gap, second[i].gap) << "call " << i;
        differences += first[i].gap != other[i].gap ? 1 : 0;
    }
    // Well below 2000, because there are few possible gaps and two unrelated streams often agree
    // by chance.
    EXPECT_GT (differences, 100) << "another seed should give another stream";
}
