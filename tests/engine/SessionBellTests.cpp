// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineHarness.h"
#include "RealtimeGuard.h"
#include "Spectrum.h"

#include "engine/BellChoices.h"
#include "engine/Sounds.h"
#include "synth/StruckBell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using quenari::testing::amplitudeAt;
using quenari::testing::decibels;
using quenari::testing::rms;

namespace
{

// Sessions of twenty minutes take a few seconds at this rate, and it still carries the bell's three
// lowest partials and the start of every bell to within an eighth of a millisecond.
constexpr double rate = 8000.0;

// Gives the position of a token in BELL_CHOICES, the number that the engine's bells setting holds.
// A token the table lacks gives the table's size, one past the last valid index, because the
// search then ends at end().
int choiceOf (const char* token)
{
    // Wrapping the choice's token in a std::string makes == compare characters, where two bare
    // pointers would compare addresses.
    const auto named = [token] (const BellChoice& choice) { return std::string (choice.token) == token; };
    const auto found = std::find_if (BELL_CHOICES.begin(), BELL_CHOICES.end(), named);
    return static_cast<int> (found - BELL_CHOICES.begin());
}

// One run for play() to render. The tests play the same Session twice and alter only the bells in
// between, so that whatever differs in the output comes from the bells.
struct Session
{
    // Zero means a session without a limit, which goes on until it is stopped.
    int minutes = 20;
    const char* bells = "none";
    // How much to render, independent of minutes: a test sets it past the session's end to see the
    // silence after it, or short of the end to save time.
    double seconds = 0.0;
    int sound = 0;
    // In seconds; a negative time means the session is never stopped.
    double stopAt = -1.0;
    /** A change made while the session runs, at a time. */
    double changeAt = -1.0;
    // Called at most once, between two blocks. Left empty, nothing changes, whatever changeAt
    // says.
    std::function<void (MeditationEngine&)> change;
};

struct Played
{
    // Holds whole blocks, so it can run up to 511 samples past the seconds asked for.
    std::vector<float> left;
    int finalState = 0;
};

// Renders a session block by block, with time counted in samples rendered and not by a clock. A
// stop or change is applied before the first block that begins at or after its time: a stop at
// 298.5 s is sample 2388000, inside a block, so it is posted at sample 2388480, or 298.56 s.
Played play (const Session& session)
{
    EngineHarness harness (rate, 512);
    // The settings are in place before the start is posted, so the session's first block already
    // sees them.
    harness.engine.sound.store (session.sound);
    harness.engine.minutes.store (session.minutes);
    harness.engine.bells.store (choiceOf (session.bells));
    harness.post (MeditationEngine::start);

    Played played;
    const auto total = static_cast<std::size_t> (session.seconds * rate);
    // The extra block covers the overshoot of the last one, so the vector never reallocates while
    // it grows.
    played.left.reserve (total + 512);
    bool stopped = false;
    bool changed = false;
    while (played.left.size() < total)
    {
        const double now = static_cast<double> (played.left.size()) / rate;
        if (!stopped && session.stopAt >= 0.0 && now >= session.stopAt)
        {
            harness.post (MeditationEngine::stop);
            stopped = true;
        }
        if (!changed && session.change && now >= session.changeAt)
        {
            session.change (harness.engine);
            changed = true;
        }
        const float* samples = harness.renderBlock();
        played.left.insert (played.left.end(), samples, samples + harness.blockSize);
    }
    played.finalState = harness.state();
    return played;
}

/** The bells of a session: where it departs from the same session without them, after at least a
    second in which the two were the same. In seconds. */
std::vector<double> bellOnsets (const std::vector<float>& withBells, const std::vector<float>& without)
{
    // Differences up to this size count as equal, so the two runs need not match bit for bit
    // between bells.
    constexpr float departs = 1.0e-5f;
    const auto quietBefore = static_cast<std::size_t> (rate);
    std::vector<double> onsets;
    std::size_t lastDeparture = 0;
    bool departedYet = false;
    for (std::size_t i = 0; i < std::min (withBells.size(), without.size()); ++i)
    {
        if (std::abs (withBells[i] - without[i]) <= departs)
            continue;
        // The quiet second is measured from the last differing sample, not from the last onset, so
        // a bell that rings for many seconds counts once. The flag is what lets a bell at sample 0
        // through: its distance from the initial lastDeparture is zero, which the gap test alone
        // would reject.
        if (!departedYet || i - lastDeparture > quietBefore)
            onsets.push_back (static_cast<double> (i) / rate);
        departedYet = true;
        lastDeparture = i;
    }
    return onsets;
}

// The ASSERT leaves only this function, which is enough to keep the loop from indexing past the
// shorter list. The tolerance of 0.001 s is eight samples at this rate.
void expectOnsets (const std::vector<double>& found, const std::vector<double>& expected)
{
    ASSERT_EQ (found.size(), expected.size()) << "found " << testing::PrintToString (found);
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR (found[i], expected[i], 0.001) << "bell " << i;
}

std::vector<float> difference (const std::vector<float>& a, const std::vector<float>& b)
{
    // Cut to the shorter of the two signals, so neither is read past its end.
    std::vector<float> d (std::min (a.size(), b.size()));
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = a[i] - b[i];
    return d;
}

double lowestPartialHz (int sound)
{
    // Equal temperament from MIDI note 69 at 440 Hz: a sum of 57 would give 440 * 2^(-12/12) = 220
    // Hz. Dividing by 12.0 keeps the fraction that an integer division would drop.
    return 440.0 * std::pow (2.0, (velm::StruckBell::lowestNote + soundAt (sound).world.root - 69) / 12.0);
}

float peakOf (const std::vector<float>& signal, std::size_t start, std::size_t length)
{
    float peak = 0.0f;
    // The range is clipped to the signal, and a range wholly past the end gives 0, so a check for
    // silence means something only if the signal was rendered that far.
    for (std::size_t i = start; i < std::min (signal.size(), start + length); ++i)
        peak = std::max (peak, std::abs (signal[i]));
    return peak;
}

} // namespace

TEST (SessionBells, everyFiveMinutesRingsAtTheStartAtEachIntervalAndAsTheEndFadeBeginsThenFallsSilent)
{
    Session session;
    session.seconds = 20.0 * 60.0 + 1.0;
    const auto without = play (session);
    session.bells = "5";
    const auto with = play (session);

    // The last bell comes at 1188 s, twelve seconds before the end at 1200 s. No bell is expected
    // at 1200 s itself, although that is a multiple of five minutes.
    expectOnsets (bellOnsets (with.left, without.left), {0.0, 300.0, 600.0, 900.0, 1188.0});
    EXPECT_EQ (with.finalState, MeditationEngine::complete);

    // The session's end is silence: its last tenth of a second all but, and after it exactly.
    const auto end = static_cast<std::size_t> (1200.0 * rate);
    EXPECT_LT (peakOf (with.left, end - 800, 800), 1.0e-3f);
    // These 7400 samples reach to about 1200.93 s, within the 1201 s rendered.
    EXPECT_EQ (peakOf (with.left, end + 1, static_cast<std::size_t> (rate) - 600), 0.0f);

    // Each bell, as what it adds to the music, shows the partials the rate carries, in the sound's key,
    // and stands over the music around it without crowding the soft clip.
    const auto bells = difference (with.left, without.left);
    // Sound 0 is the Session default, so its key is the one to look for.
    const double lowest = lowestPartialHz (0);
    for (const double onset : {0.0, 300.0, 600.0, 900.0, 1188.0})
    {
        SCOPED_TRACE ("the bell at " + std::to_string (onset) + " s");
        const auto start = static_cast<std::size_t> (onset * rate);
        for (const auto& partial : velm::StruckBell::PARTIALS)
        {
            const double frequency = lowest * partial.ratio;
            // The limit is 3600 Hz, which keeps the comparison frequency below on the right side
            // of half the rate too: 3600 * 1.09 = 3924 Hz, under 4000. The partial at 1.0021 is
            // skipped because it lies only 0.21 percent from the lowest frequency.
            if (frequency >= 0.45 * rate || partial.ratio == 1.0021)
                continue;
            const double at = amplitudeAt (bells, start, 4000, frequency, rate);
            const double aside = amplitudeAt (bells, start, 4000, frequency * 1.09, rate);
            // Twenty decibels is ten times the amplitude found nine percent higher, where a
            // broadband click would show about as strongly as at the partial.
            EXPECT_GT (decibels (at / aside), 20.0) << frequency << " Hz";
        }

        // Over its first 0.4 s, a loudness meter's moment, louder than the music of the ten seconds before
        // it (or coming in, at the start), yet not by much.
        const auto before = onset > 0.0 ? start - static_cast<std::size_t> (10.0 * rate) : 0;
        // Measured on the run without bells, so the tail of an earlier bell cannot raise the level
        // that this one is compared with.
        const double music = rms (without.left, before, static_cast<std::size_t> (10.0 * rate));
        const double bell = rms (bells, start, static_cast<std::size_t> (0.4 * rate));
        EXPECT_GT (decibels (bell / music), 0.0);
        // Together the two limits hold the bell's level between 1 and about 3.2 times that of the
        // music.
        EXPECT_LT (decibels (bell / music), 10.0);
    }
    // play() leaves the volume alone, so the ceiling for full volume is scaled by the default one.
    EXPECT_LT (peakOf (with.left, 0, with.left.size()), 0.75f * fullVolumeCeiling * session_defaults::volume)
        << "the bells stay well under the soft clip's top";
}

TEST (SessionBells, startAndEndRingAsTheSessionStartsAndAsItsEndFadeBegins)
{
    Session session;
    session.minutes = 1;
    session.seconds = 61.0;
    const auto without = play (session);
    session.bells = "ends";
    const auto with = play (session);

    // The end bell keeps the same twelve seconds' lead in a session of one minute: 60 - 12 = 48.
    expectOnsets (bellOnsets (with.left, without.left), {0.0, 48.0});
    EXPECT_EQ (with.finalState, MeditationEngine::complete);
}

TEST (SessionBells, aSessionWithoutALimitRingsAtItsStartAndEachIntervalAndAStopRingsNone)
{
    Session session;
    session.minutes = 0;
    session.seconds = 615.0;
    session.stopAt = 605.0;
    const auto without = play (session);
    session.bells = "5";
    const auto with = play (session);

    // The stop at 605 s adds no onset. The ten seconds rendered after it leave the engine time to
    // reach idle.
    expectOnsets (bellOnsets (with.left, without.left), {0.0, 300.0, 600.0});
    EXPECT_EQ (with.finalState, MeditationEngine::idle);
}

TEST (SessionBells, aStopJustBeforeABellIsDueSilencesTheSessionWithoutIt)
{
    Session session;
    session.seconds = 305.0;
    session.stopAt = 298.5;
    const auto without = play (session);
    session.bells = "5";
    const auto with = play (session);

    // The bell due at 300 s falls about a second and a half after the stop, and must not sound
    // even so.
    expectOnsets (bellOnsets (with.left, without.left), {0.0});
    EXPECT_EQ (with.finalState, MeditationEngine::idle);
    EXPECT_EQ (peakOf (with.left, static_cast<std::size_t> (302.0 * rate), static_cast<std::size_t> (rate)),
               0.0f);
}

TEST (SessionBells, bellsChosenDuringASessionRingAtItsNextWholeIntervalAndLeaveTheMusicAsItWas)
{
    Session session;
    session.seconds = 301.0;
    const auto without = play (session);
    session.changeAt = 60.0;
    session.change = [] (MeditationEngine& engine) { engine.bells.store (choiceOf ("5")); };
    const auto with = play (session);

    // Intervals count from the session's start, not from the change: bells chosen at 60 s ring at
    // 300 s, not at once and not at 360 s.
    expectOnsets (bellOnsets (with.left, without.left), {300.0});
    const auto bellStart = static_cast<std::size_t> (300.0 * rate);
    // Exact equality, stricter than the threshold in bellOnsets: choosing bells must not disturb a
    // single sample before the first one rings.
    EXPECT_TRUE (std::equal (with.left.begin(), with.left.begin() + static_cast<std::ptrdiff_t> (bellStart),
                             without.left.begin()));
}

TEST (SessionBells, theBellIsTunedToTheChosenSoundsKey)
{
    for (int sound = 0; sound < soundCount; ++sound)
    {
        SCOPED_TRACE (SOUNDS[static_cast<std::size_t> (sound)].name);
        Session session;
        session.sound = sound;
        session.seconds = 2.0;
        const auto without = play (session);
        session.bells = "ends";
        // In the two seconds rendered only the start bell can sound, so the difference is that
        // bell alone.
        const auto bell = difference (play (session).left, without.left);

        // Of the twelve keys' lowest partials, the sound's own is the strongest.
        int strongest = -1;
        double strongestAmplitude = 0.0;
        for (int key = 0; key < 12; ++key)
        {
            // The same formula as lowestPartialHz, with each possible key in place of the sound's
            // root.
            const double frequency = 440.0 * std::pow (2.0, (velm::StruckBell::lowestNote + key - 69) / 12.0);
            const double amplitude = amplitudeAt (bell, 0, 8000, frequency, rate);
            if (amplitude > strongestAmplitude)
            {
                strongestAmplitude = amplitude;
                strongest = key;
            }
        }
        EXPECT_EQ (strongest, soundAt (sound).world.root);
    }
}

TEST (SessionBells, aWholeSessionWithItsBellsNeitherAllocatesNorLocks)
{
    // With 37 samples to a block, the closing bell at 48 s (sample 384000) starts inside a block;
    // blocks of 512 would put it exactly on a boundary.
    EngineHarness harness (rate, 37);
    harness.engine.minutes.store (1);
    harness.engine.bells.store (choiceOf ("ends"));
    harness.post (MeditationEngine::start);
    float peak = 0.0f;
    const auto counts = quenari::testing::RealtimeGuard::countDuring (
        [&]
        {
            // Only completion ends this loop, so the session needs a limit in minutes. The body
            // touches no container, which keeps the test's own allocations out of the counts.
            while (harness.state() != MeditationEngine::complete)
            {
                const float* samples = harness.renderBlock();
                for (int i = 0; i < harness.blockSize; ++i)
                    peak = std::max (peak, std::abs (samples[i]));
            }
        });
    EXPECT_EQ (counts, quenari::testing::RealtimeCounts{});
    // Shows that the engine was sounding, so that the zero counts do not come from a silent run.
    EXPECT_GT (peak, 0.01f);
}
