// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorldDriver.h"
#include "WorldTestSupport.h"

#include "world/Physics.h"
#include "world/Runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using velm::Runtime;
using velm::Settings;
using Voice = Runtime::Voice;
using worldtest::samplePeriod;
using worldtest::soundSettings;

namespace
{
// Checks the whole world step by step: releases from the tank, free fall, landing on the plate,
// the emitted note, and the rebound or return. Some cases run full sounds through the driver and
// compare notes with stored rows, a second world or the release rhythm. Others hold the rhythm
// off, put single objects in flight or on the plate by hand, and step until something happens.
// Heights grow downwards from 0 at the drop to 1 at the plate, so a negative vertical speed means
// upwards.
constexpr double releasePeriodSamples = 10.0 / 3.0 * worldtest::sampleRate;

/** A world whose release rhythm is held off, so that only the objects a test sets up move. */
Runtime quietWorld (const Settings& settings)
{
    Runtime runtime;
    runtime.configure (settings);
    // Has to follow the configure call, because that rebuilds the pattern of a fresh world and
    // sets the countdown back to 0.
    runtime.releaseCountdown = 1.0e9;
    return runtime;
}

// Leaves the event's note alone, so a test that checks which object sounded must set it after this
// call.
void dropFromRest (Voice& voice, double x, int mass)
{
    voice.state = Voice::inFlight;
    voice.airborne = true;
    voice.y = 0.0;
    voice.vy = 0.0;
    voice.x = x;
    voice.vx = 0.0;
    voice.mass = mass;
    voice.event.size = mass;
    voice.event.length = mass;
}

// Puts the object at the moment of impact: on the plate, no longer airborne and with a given
// speed. The next step treats it as a landing and emits its note, 60 unless the test changes it.
void lieOnPlate (Voice& voice, double fallSpeed, int bounces)
{
    voice.state = Voice::inFlight;
    voice.airborne = false;
    voice.y = 1.0;
    voice.vy = fallSpeed;
    voice.x = 0.0;
    voice.vx = 0.0;
    voice.mass = 1;
    voice.event = {60, 2, 0, 2};
    voice.stepSeconds = 0.5;
    voice.bounces = bounces;
}
} // namespace

TEST (WorldStep, theFirstNotesOfEverySoundAreTheGoldenOnes)
{
    // The golden rows and how to refresh them: tests/golden/README.md. The very first draw of
    // "Still water" mutates its cell: 52 of length 11 becomes 69 of length 9.
    for (int sound = 0; sound < soundCount; ++sound)
    {
        SCOPED_TRACE (SOUNDS[static_cast<std::size_t> (sound)].name);
        const auto golden = worldtest::goldenNotes (sound);
        // A missing file gives an empty list, which would otherwise surface as an unclear mismatch
        // in the number of notes.
        ASSERT_GE (golden.size(), 3u) << "tests/golden/notes-" << sound << ".csv is missing or short";

        Runtime runtime;
        runtime.reset();
        const auto notes = worldtest::emissions (runtime, soundSettings (sound), worldtest::goldenSamples);

        // Stops here on different lengths, since the loop below uses one index for both lists.
        ASSERT_EQ (notes.size(), golden.size());
        for (std::size_t i = 0; i < golden.size(); ++i)
        {
            SCOPED_TRACE (testing::Message() << "note " << i);
            EXPECT_EQ (notes[i].sample, golden[i].sample);
            EXPECT_EQ (notes[i].note, golden[i].note);
            // The file holds six decimals.
            EXPECT_NEAR (notes[i].seconds, golden[i].seconds, 5e-7);
        }
    }
}

TEST (WorldStep, eachSoundReleasesAnObjectEveryTenThirdsOfASecondAndPlaysInItsRoot)
{
    for (const auto& sound : SOUNDS)
    {
        SCOPED_TRACE (sound.name);
        Runtime runtime;
        const auto& settings = sound.world;
        const int root = settings.root;
        std::vector<std::int64_t> releases;
        int emitted = 0;
        // Read before the first step, while it is still 0, so that the release in sample 0 is
        // noticed as well.
        double countdown = runtime.releaseCountdown;

        worldtest::drive (runtime, settings, std::int64_t{120} * 48000,
                          [&] (std::int64_t sample, bool emittedNow)
                          {
                              // The countdown falls while time passes and rises only when a
                              // release refills it, so a rise marks the sample of a release.
                              if (runtime.releaseCountdown > countdown)
                                  releases.push_back (sample);
                              countdown = runtime.releaseCountdown;
                              for (const auto& voice : runtime.voices)
                                  ASSERT_EQ (voice.bounces, 0) << "bounce 0 never rebounds";
                              if (!emittedNow)
                                  return;
                              ++emitted;
                              // The remainder in C++ keeps the sign of the left side, so -2 would
                              // stay -2. Adding 12 and taking the remainder again gives 10.
                              const int pitchClass = ((runtime.lastNote - root) % 12 + 12) % 12;
                              EXPECT_TRUE (pitchClass == 0 || pitchClass == 2 || pitchClass == 4 ||
                                           pitchClass == 7 || pitchClass == 9)
                                  << "note " << runtime.lastNote;
                          });

        // One release every 10/3 s makes 36 in 120 seconds: the first at 0, the last at about
        // 116.7 s.
        ASSERT_GE (releases.size(), 36u);
        EXPECT_EQ (releases[0], 0);
        // The distance is 160000 samples, with one sample allowed for the rounding of the summed
        // countdown.
        for (std::size_t k = 1; k < releases.size(); ++k)
            EXPECT_NEAR (static_cast<double> (releases[k] - releases[k - 1]), releasePeriodSamples, 1.0)
                << "release " << k;
        // Fewer notes than releases are accepted, as the last objects may still be on their way
        // when the run ends.
        EXPECT_GE (emitted, 30);
    }
}

TEST (WorldStep, objectsLandingInTheSameCallSoundInIndexOrderAtLeastTwoMillisecondsApart)
{
    auto runtime = quietWorld (soundSettings (0));
    dropFromRest (runtime.voices[5], 0.5, 4);
    runtime.voices[5].event.note = 67;
    // Same height and mass as object 5, so both land in the same step. This one is set up second
    // but has the lower index and must sound first.
    dropFromRest (runtime.voices[2], -0.5, 4);
    runtime.voices[2].event.note = 62;

    std::vector<worldtest::Emission> notes;
    const auto settings = soundSettings (0);
    for (std::int64_t sample = 0; sample < 48000 && notes.size() < 2; ++sample)
        if (runtime.step (samplePeriod, settings, false, false))
            notes.push_back ({sample, runtime.lastNote, runtime.lastSeconds});

    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].note, 62);
    EXPECT_EQ (notes[1].note, 67);
    const auto gap = notes[1].sample - notes[0].sample;
    EXPECT_GE (static_cast<double> (gap) * samplePeriod, 0.002 - 1e-12);
    // Two milliseconds are 96 samples at 48 kHz. One more is allowed for rounding, so the second
    // note may not wait longer than it has to.
    EXPECT_LE (gap, 97);
}

TEST (WorldStep, aReleaseWhoseObjectIsBusyKeepsItsEventForTheNextRelease)
{
    auto settings = soundSettings (0);
    settings.mutationChance = 0.0f;
    Runtime runtime;
    runtime.configure (settings);
    // Object 3 is the one the first event asks for, and in flight it cannot be called.
    dropFromRest (runtime.voices[3], 0.0, 2);

    runtime.step (samplePeriod, settings, false, false);
    ASSERT_TRUE (runtime.hasPending);
    const auto held = runtime.pending;
    EXPECT_EQ (held.step, 3);
    // The event has been drawn although it could not be used, so the pattern already stands one
    // further.
    EXPECT_EQ (runtime.patternEngine.position, 1);

    // The busy object lands, sounds and goes back to the tank long before the next release.
    std::int64_t sample = 1;
    for (; runtime.voices[3].state != Voice::called && sample < 200000; ++sample)
        runtime.step (samplePeriod, settings, false, false);

    // The loop still counts up after the step that called the object, so the index of that step is
    // one less. It should be the second release, at about 160000; the limit of 200000 only ends a
    // run that never gets there.
    EXPECT_NEAR (static_cast<double> (sample - 1), releasePeriodSamples, 1.0);
    EXPECT_FALSE (runtime.hasPending);
    EXPECT_EQ (runtime.voices[3].event, held);
    EXPECT_EQ (runtime.patternEngine.position, 1) << "no new event was drawn";
}

TEST (WorldStep, anEmittedNoteLastsAtLeastTwoMilliseconds)
{
    struct Row
    {
        float gate;
        // With gate 0.95 the note lasts 5/6 * 22 * 0.95, about 17.4 s. With gate 0.000001 it would
        // last about 0.00002 s, so the minimum of 2 ms applies, as it does for zero and negative
        // gates.
        double expected;
    };
    // The first event of the seed-1 pattern has length 22; a step lasts 5/6 s.
    for (const auto row :
         {Row{0.95f, 5.0 / 6.0 * 22.0 * 0.95}, Row{0.0f, 0.002}, Row{-1.0f, 0.002}, Row{1.0e-6f, 0.002}})
    {
        SCOPED_TRACE (testing::Message() << "gate " << row.gate);
        auto settings = soundSettings (0);
        settings.mutationChance = 0.0f;
        settings.gate = row.gate;
        Runtime runtime;
        // One second holds just the first note, because the next release comes only after 10/3 s.
        const auto notes = worldtest::emissions (runtime, settings, 48000);
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].note, 52);
        EXPECT_NEAR (notes[0].seconds, row.expected, 1e-6);
    }
}

TEST (WorldStep, anExternalClockWithoutTicksReleasesNothingButTheWorldRunsOn)
{
    auto runtime = quietWorld (soundSettings (0));
    // A release is due from the first step on, so only the lack of ticks can hold it back.
    runtime.releaseCountdown = 0.0;
    lieOnPlate (runtime.voices[6], 2.0, 0);
    runtime.voices[6].event.note = 64;
    const auto settings = soundSettings (0);

    int emitted = 0;
    for (int sample = 0; sample < 10 * 48000; ++sample)
        if (runtime.step (samplePeriod, settings, true, false))
            ++emitted;

    // The object on the plate still sounds once, which shows that landings do not wait for the
    // external clock.
    EXPECT_EQ (emitted, 1);
    EXPECT_EQ (runtime.lastNote, 64);
    EXPECT_EQ (runtime.releaseCountdown, 0.0);
    EXPECT_FALSE (runtime.hasPending);
    EXPECT_EQ (runtime.patternEngine.position, 0);
    for (const auto& voice : runtime.voices)
        EXPECT_EQ (voice.state, Voice::inTank);
    EXPECT_NEAR (runtime.tank.time, 10.0, 0.01);
}

TEST (WorldStep, anExternalClockReleasesEveryEightTicksAtOneSixteenthPerTick)
{
    Runtime runtime;
    const auto settings = soundSettings (0);
    runtime.configure (settings);

    // The countdown starts at 0: the first tick releases and leaves 4 - 1/2; then every eighth tick.
    std::vector<int> releaseTicks;
    int tick = 0;
    for (int sample = 0; sample < 40 * 9600; ++sample)
    {
        const bool clockTick = sample % 9600 == 0;
        const auto before = runtime.releaseCountdown;
        // Only the first sample of every 9600 carries a tick; the samples between must leave the
        // countdown alone.
        runtime.step (samplePeriod, settings, true, clockTick);
        if (runtime.releaseCountdown > before)
            releaseTicks.push_back (tick);
        // Counted up after the check, so the first tick has number 0 in the list.
        if (clockTick)
            ++tick;
    }
    // After tick 0 the countdown is 3.5 and each tick takes off 0.5. Tick 7 brings it to 0,
    // releases and refills it to 4, so the next release is eight ticks later, at 15.
    EXPECT_EQ (releaseTicks, (std::vector<int>{0, 7, 15, 23, 31, 39}));
}

TEST (WorldStep, theImpactAngleStreamAdvancesOncePerEmittedNote)
{
    for (const float bounce : {0.0f, 1.0f})
    {
        SCOPED_TRACE (testing::Message() << "bounce " << bounce);
        auto settings = soundSettings (0);
        settings.bounce = bounce;
        settings.material = 3;
        Runtime runtime;
        auto angle = runtime.angleRng;
        ASSERT_EQ (angle, 0xB5297A4Du);
        int emitted = 0;
        int rebounds = 0;

        worldtest::drive (runtime, settings, std::int64_t{90} * 48000,
                          [&] (std::int64_t sample, bool emittedNow)
                          {
                              // The expected state is worked out from the last one for each
                              // sample. An extra draw, for a rebound or a release for example, is
                              // therefore caught in the very sample where it happens.
                              const auto expected = emittedNow ? worldtest::nextState (angle) : angle;
                              ASSERT_EQ (runtime.angleRng, expected) << "sample " << sample;
                              angle = runtime.angleRng;
                              emitted += emittedNow ? 1 : 0;
                              for (const auto& voice : runtime.voices)
                                  rebounds = std::max (rebounds, voice.bounces);
                          });
        EXPECT_GE (emitted, 20);
        // Without at least one rebound the second pass would test nothing beyond the first.
        if (bounce > 0.0f)
        {
            EXPECT_GT (rebounds, 0);
        }
    }
}

TEST (WorldStep, aDroppedObjectReachesThePlateInTheTimeOfAFreeFall)
{
    struct Row
    {
        int mass;
        double quoted;
    };
    for (const auto row : {Row{2, 0.5}, Row{32, 0.17}})
    {
        SCOPED_TRACE (testing::Message() << "mass " << row.mass);
        auto runtime = quietWorld (soundSettings (0));
        dropFromRest (runtime.voices[1], 0.1, row.mass);
        const auto settings = soundSettings (0);

        int steps = 0;
        // Ends when the object leaves the air or has landed and gone back. The cap of one second
        // stops a fall that never ends.
        while (runtime.voices[1].state == Voice::inFlight && runtime.voices[1].airborne && steps < 48000)
        {
            runtime.step (samplePeriod, settings, false, false);
            ++steps;
        }

        // Gravity 0.8 and a drop height of 1: y = a t^2 / 2.
        const double acceleration = velm::physics::fallFactor (row.mass) * velm::physics::flightGravity (0.8);
        const double seconds = steps * samplePeriod;
        // A landing is seen only at whole steps, so the measured time can be off by about one
        // sample. For mass 2 the 0.5 s mean an acceleration of about 8, since 2 / 8 = 0.25 and its
        // root is 0.5.
        EXPECT_NEAR (seconds, std::sqrt (2.0 / acceleration), 1.5 * samplePeriod);
        EXPECT_NEAR (seconds, row.quoted, 0.01);
    }
}

TEST (WorldStep, anObjectWithMoreThan127ReboundsGoesBackToTheTank)
{
    struct Row
    {
        int bounces;
        bool rebounds;
    };
    // Both sides of the limit: a count of 127 still allows a rebound, which makes it 128, and at
    // 128 the object goes back.
    for (const auto row : {Row{0, true}, Row{127, true}, Row{128, false}, Row{500, false}})
    {
        SCOPED_TRACE (testing::Message() << "bounces " << row.bounces);
        auto settings = soundSettings (0);
        settings.bounce = 1.0f;
        settings.material = 3;
        auto runtime = quietWorld (settings);
        lieOnPlate (runtime.voices[2], 4.0, row.bounces);

        // The note sounds in either case; only what happens to the object afterwards depends on
        // its count.
        ASSERT_TRUE (runtime.step (samplePeriod, settings, false, false));
        EXPECT_EQ (runtime.lastNote, 60);
        const auto& voice = runtime.voices[2];
        if (row.rebounds)
        {
            EXPECT_EQ (voice.state, Voice::inFlight);
            EXPECT_TRUE (voice.airborne);
            EXPECT_LT (voice.vy, 0.0);
            EXPECT_EQ (voice.bounces, row.bounces + 1);
        }
        else
        {
            EXPECT_EQ (voice.state, Voice::inTank);
            EXPECT_FALSE (voice.airborne);
            EXPECT_EQ (runtime.tank.particles[2].vy, 0.0);
            EXPECT_LT (runtime.tank.particles[2].y, 80.0) << "back at the top of the tank";
        }
    }
}

TEST (WorldStep, twoWorldsWithTheSameSettingsEmitTheSameNotesBitForBit)
{
    for (const auto& sound : SOUNDS)
    {
        SCOPED_TRACE (sound.name);
        Runtime first;
        Runtime second;
        // The first world runs to its end before the second one starts, so any state the two
        // shared would already have moved on and the notes would differ.
        const auto a = worldtest::emissions (first, sound.world, std::int64_t{90} * 48000);
        const auto b = worldtest::emissions (second, sound.world, std::int64_t{90} * 48000);
        ASSERT_EQ (a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ (a[i].sample, b[i].sample);
            EXPECT_EQ (a[i].note, b[i].note);
            // No tolerance is given for the length, because equal settings have to lead through
            // the same arithmetic.
            EXPECT_EQ (a[i].seconds, b[i].seconds);
        }
    }
}
