// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorldDriver.h"
#include "WorldTestSupport.h"

#include "RealtimeGuard.h"
#include "world/Runtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using velm::Runtime;
using velm::Settings;
using Voice = Runtime::Voice;
using worldtest::samplePeriod;
using worldtest::soundSettings;

namespace
{
// Checks how the world object starts, takes its settings, resets and replays its random streams.
// Most cases configure a fresh world, let the shared driver step it for a number of samples, and
// then compare public fields with the values of a world at rest or with an earlier run. The order
// matters: configuring with a changed pattern resets the world by itself, so a case that measures
// progress configures first and steps afterwards. The last case runs the same calls inside a guard
// that counts allocations and locks.
void expectAtRest (const Runtime& runtime)
{
    for (const auto& voice : runtime.voices)
    {
        EXPECT_EQ (voice.state, Voice::inTank);
        EXPECT_FALSE (voice.airborne);
        EXPECT_EQ (voice.bounces, 0);
    }
    EXPECT_EQ (runtime.queueCount, 0);
    EXPECT_EQ (runtime.queueHead, 0);
    EXPECT_EQ (runtime.tankClock, 0.0);
    EXPECT_EQ (runtime.releaseCountdown, 0.0);
    EXPECT_EQ (runtime.emitCooldown, 0.0);
    EXPECT_EQ (runtime.lastSeconds, 0.0);
    EXPECT_FALSE (runtime.hasPending);
    EXPECT_EQ (runtime.tank.time, 0.0);
}

/** Every distinct value each of the three random streams takes, in order. */
struct StreamTrace
{
    std::vector<std::uint32_t> pattern;
    std::vector<std::uint32_t> release;
    std::vector<std::uint32_t> angle;

    void sample (const Runtime& runtime)
    {
        append (pattern, runtime.patternEngine.rng);
        append (release, runtime.releaseClock.rng);
        append (angle, runtime.angleRng);
    }

    // Only a change from the last value is stored, so sampling after every step yields one entry
    // per new state instead of one per sample. A stream that returns to an earlier state later is
    // stored again.
    static void append (std::vector<std::uint32_t>& values, std::uint32_t value)
    {
        if (values.empty() || values.back() != value)
            values.push_back (value);
    }
};

// Records the starting state before the first step, so two traces taken after equal resets begin
// with the same seed values. 90 seconds make 4,320,000 steps, each followed by a sample.
StreamTrace traceStreams (Runtime& runtime, const Settings& settings, double seconds)
{
    StreamTrace trace;
    trace.sample (runtime);
    worldtest::drive (runtime, settings, static_cast<std::int64_t> (seconds * worldtest::sampleRate),
                      [&] (std::int64_t, bool) { trace.sample (runtime); });
    return trace;
}

// Compares only as far as the shorter trace reaches: lengths 25 and 27 give 25 comparisons. The
// minimum length stops two nearly empty traces from passing as equal. A failed ASSERT here leaves
// this helper, not the test that called it.
void expectSamePrefix (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                       std::size_t atLeast)
{
    const auto common = std::min (a.size(), b.size());
    ASSERT_GE (common, atLeast);
    for (std::size_t i = 0; i < common; ++i)
        ASSERT_EQ (a[i], b[i]) << "value " << i;
}
} // namespace

TEST (Runtime, aFreshWorldHasNote48AndLength0AndItsFirstStepReleasesAnObject)
{
    Runtime runtime;
    EXPECT_EQ (runtime.lastNote, 48);
    EXPECT_EQ (runtime.lastSeconds, 0.0);
    expectAtRest (runtime);

    const auto settings = soundSettings (0);
    // The two flags are the external clock and its tick. With both false the countdown runs on
    // elapsed time, and since it starts at 0 a release is due at once.
    runtime.step (samplePeriod, settings, false, false);

    // The seed-1 pattern deals cell 3 first.
    EXPECT_EQ (runtime.voices[3].state, Voice::called);
    EXPECT_FALSE (runtime.hasPending);
    // The countdown is in pattern steps. A release puts 4 on it and one sample takes off about
    // 1/40000, because a step of 5/6 s holds 40000 samples.
    EXPECT_GT (runtime.releaseCountdown, 3.9);
}

// Each row starts from 8 steps, root 0, scale 2 and one octave. A rebuild is expected only when
// the clamped value differs from the one in use: root -3 becomes 0, which is already set, while
// root 14 becomes 11 and rebuilds.
TEST (Runtime, configureClampsThePatternParametersAndReportsARebuild)
{
    struct Row
    {
        const char* change;
        std::function<void (Settings&)> apply;
        bool rebuilt;
        int stepCount, root, scale, octaves;
    };
    const Row rows[] = {
        {"stepCount 0", [] (Settings& s) { s.stepCount = 0; }, true, 1, 0, 2, 1},
        {"stepCount 20", [] (Settings& s) { s.stepCount = 20; }, true, 16, 0, 2, 1},
        {"root -3", [] (Settings& s) { s.root = -3; }, false, 8, 0, 2, 1},
        {"root 14", [] (Settings& s) { s.root = 14; }, true, 8, 11, 2, 1},
        {"scale -1", [] (Settings& s) { s.scale = -1; }, true, 8, 0, 0, 1},
        {"scale 9", [] (Settings& s) { s.scale = 9; }, true, 8, 0, 5, 1},
        {"octaves 0", [] (Settings& s) { s.octaves = 0; }, false, 8, 0, 2, 1},
        {"octaves 7", [] (Settings& s) { s.octaves = 7; }, true, 8, 0, 2, 4},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.change);
        Runtime runtime;
        auto settings = soundSettings (0);
        // The constructor's pattern spans two octaves, the sounds' one.
        ASSERT_TRUE (runtime.configure (settings));

        row.apply (settings);
        EXPECT_EQ (runtime.configure (settings), row.rebuilt);
        EXPECT_EQ (runtime.patternEngine.stepCount, row.stepCount);
        EXPECT_EQ (runtime.patternEngine.root, row.root);
        EXPECT_EQ (runtime.patternEngine.scale, row.scale);
        EXPECT_EQ (runtime.patternEngine.octaves, row.octaves);
        // The same out-of-range settings must count as unchanged the second time, so 20 steps are
        // compared as 16. Otherwise each block would rebuild the pattern and reset the world.
        EXPECT_FALSE (runtime.configure (settings));
    }
}

TEST (Runtime, changingOnlyTheLaterFieldsNeverResetsTheWorld)
{
    const std::function<void (Settings&)> changes[] = {
        [] (Settings& s) { s.loopMode = 1; },    [] (Settings& s) { s.ordered = false; },
        [] (Settings& s) { s.tempo = 90.0f; },   [] (Settings& s) { s.stepShift = 3; },
        [] (Settings& s) { s.lengthShift = 2; }, [] (Settings& s) { s.material = 4; },
        [] (Settings& s) { s.density = 0.7f; },  [] (Settings& s) { s.bounce = 1.0f; },
        [] (Settings& s) { s.gravity = 3.0f; },  [] (Settings& s) { s.launch = -0.5f; },
    };

    for (std::size_t row = 0; row < std::size (changes); ++row)
    {
        SCOPED_TRACE (testing::Message() << "change " << row);
        Runtime runtime;
        auto settings = soundSettings (0);
        // One second of running moves the tank's time and the countdown (from 4 to about 2.8) away
        // from their start values, so that a reset would show up below.
        worldtest::drive (runtime, settings, 48000, [] (std::int64_t, bool) {});
        const auto tankTime = runtime.tank.time;
        const auto countdown = runtime.releaseCountdown;

        changes[row](settings);
        EXPECT_FALSE (runtime.configure (settings));
        EXPECT_EQ (runtime.tank.time, tankTime);
        EXPECT_EQ (runtime.releaseCountdown, countdown);
        // The order flag must reach the pattern engine even though nothing is rebuilt.
        EXPECT_EQ (runtime.patternEngine.ordered, settings.ordered);
    }
}

TEST (Runtime, loopModesSelectNoLoopEightOrSixteenEvents)
{
    struct Row
    {
        int loopMode;
        int loopLength;
    };
    // Modes outside 0 to 2 fall to 16 on both sides, so -1 does not mean "no loop" as 0 does.
    for (const auto row : {Row{-1, 16}, Row{0, 0}, Row{1, 8}, Row{2, 16}, Row{99, 16}})
    {
        SCOPED_TRACE (testing::Message() << "loopMode " << row.loopMode);
        Runtime runtime;
        auto settings = soundSettings (0);
        settings.loopMode = row.loopMode;
        runtime.configure (settings);
        EXPECT_EQ (runtime.patternEngine.loopLength, row.loopLength);
    }
}

TEST (Runtime, changingTheLoopModeWhileAnEventWaitsForABusyObjectDropsTheEvent)
{
    Runtime runtime;
    auto settings = soundSettings (0);
    runtime.configure (settings);
    // The first event of this pattern is for object 3. Marking that object as called beforehand
    // makes it busy, so the first step has to keep the event as pending.
    runtime.voices[3].state = Voice::called;
    runtime.step (samplePeriod, settings, false, false);
    ASSERT_TRUE (runtime.hasPending);
    ASSERT_EQ (runtime.pending.step, 3);

    runtime.configure (settings);
    EXPECT_TRUE (runtime.hasPending) << "the same loop mode keeps the event";

    settings.loopMode = 1;
    // The return value reports pattern rebuilds only, so it stays false although the waiting event
    // is dropped.
    EXPECT_FALSE (runtime.configure (settings));
    EXPECT_FALSE (runtime.hasPending);
}

TEST (Runtime, aPatternChangeRebuildsThePatternAndResetsTheWorld)
{
    Runtime runtime;
    auto settings = soundSettings (0);
    worldtest::drive (runtime, settings, std::int64_t{5} * 48000, [] (std::int64_t, bool) {});
    // Makes sure the world has really run, as the zeros checked after the reset would prove
    // nothing otherwise.
    ASSERT_GT (runtime.tank.time, 4.9);

    settings.root = 2;
    EXPECT_TRUE (runtime.configure (settings));
    expectAtRest (runtime);
    // The seed-1 pattern of the sounds, two semitones up.
    EXPECT_EQ (runtime.patternEngine.cells[0].note, 57);
    EXPECT_EQ (runtime.patternEngine.cells[0].length, 8);
    EXPECT_EQ (runtime.patternEngine.historyCount, 0);
}

TEST (Runtime, afterAResetTheThreeRandomStreamsRepeat)
{
    Runtime runtime;
    auto settings = soundSettings (0);
    settings.density = 0.6f;
    settings.mutationChance = 0.3f;
    settings.bounce = 1.0f;
    runtime.configure (settings);
    // Taken after configuring, because a reset brings this stream back to its state right after
    // the pattern was built. The other two streams go back to fixed seeds.
    const auto firstRng = runtime.patternEngine.rng;

    const auto first = traceStreams (runtime, settings, 90.0);
    runtime.reset();
    expectAtRest (runtime);
    EXPECT_EQ (runtime.releaseClock.rng, 0x6C8E9CF5u);
    EXPECT_EQ (runtime.releaseClock.burstLeft, 0);
    EXPECT_EQ (runtime.angleRng, 0xB5297A4Du);
    EXPECT_EQ (runtime.patternEngine.rng, firstRng);
    EXPECT_EQ (runtime.patternEngine.position, 0);

    const auto second = traceStreams (runtime, settings, 90.0);
    expectSamePrefix (first.pattern, second.pattern, 20);
    expectSamePrefix (first.release, second.release, 20);
    expectSamePrefix (first.angle, second.angle, 20);
}

TEST (Runtime, withoutMutationsAResetReplaysTheSameNotesAtTheSameSamples)
{
    Runtime runtime;
    auto settings = soundSettings (2);
    // Mutations rewrite cells while the world runs, so they are switched off to leave the pattern
    // itself the same for both runs.
    settings.mutationChance = 0.0f;
    const auto first = worldtest::emissions (runtime, settings, std::int64_t{60} * 48000);
    runtime.reset();
    const auto second = worldtest::emissions (runtime, settings, std::int64_t{60} * 48000);

    // A release every 10/3 s gives 18 in 60 seconds. The lower bound of 15 leaves room for objects
    // still on their way at the end.
    ASSERT_GE (first.size(), 15u);
    ASSERT_EQ (first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].sample, second[i].sample) << "note " << i;
        EXPECT_EQ (first[i].note, second[i].note) << "note " << i;
        EXPECT_EQ (first[i].seconds, second[i].seconds) << "note " << i;
    }
}

TEST (Runtime, resetConfigureAndStepNeitherAllocateNorLock)
{
    Runtime runtime;
    auto busy = soundSettings (0);
    busy.stepCount = 16;
    busy.scale = 5;
    busy.density = 0.8f;
    busy.bounce = 1.0f;
    busy.material = 3;
    busy.loopMode = 1;
    busy.launch = 0.6f;
    busy.slowBounces = true;
    const Settings variants[] = {soundSettings (0), soundSettings (1), busy};

    // The world and the settings are built before the counted span, so their own construction does
    // not add to the counts.
    const auto counts = quenari::testing::RealtimeGuard::countDuring (
        [&]
        {
            for (const auto& settings : variants)
            {
                runtime.reset();
                for (int sample = 0; sample < 20 * 48000; ++sample)
                {
                    if (sample % worldtest::blockSize == 0)
                        runtime.configure (settings);
                    // Mixes three situations in one run: most samples use the internal clock,
                    // sample 3000 has the external clock without a tick, and sample 6000 has both.
                    // A tick never comes without the external flag, since each multiple of 6000 is
                    // one of 3000 too.
                    runtime.step (samplePeriod, settings, sample % 3000 == 0, sample % 6000 == 0);
                }
            }
        });
    EXPECT_EQ (counts, quenari::testing::RealtimeCounts{});
}
