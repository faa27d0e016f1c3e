// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/StruckBell.h"

#include "RealtimeGuard.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using quenari::testing::amplitudeAt;
using quenari::testing::decibels;
using quenari::testing::rms;
using velm::StruckBell;

namespace
{

/** The frequency of MIDI note n in equal temperament at A = 440 Hz. */
double noteFrequency (int note)
{
    // Twelve notes double the frequency: 57 gives 220 Hz, 69 gives 440 Hz and 81 gives 880 Hz.
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

// Strikes the bell once and collects what follows, one sample per call. The bell must be prepared
// at the same rate beforehand. It is neither reset before nor silenced after, so a second call on
// the same bell strikes it while it may still ring.
std::vector<float> ring (StruckBell& bell, int key, double seconds, double rate)
{
    bell.strike (key);
    std::vector<float> samples (static_cast<std::size_t> (seconds * rate));
    for (auto& sample : samples)
        sample = bell.sample();
    return samples;
}

} // namespace

TEST (StruckBell, aStrikeSoundsEachPartialAtItsFrequencyInTheKeyAndLittleBetween)
{
    constexpr double rate = 48000.0;
    for (const int key : {0, 2, 5})
    {
        SCOPED_TRACE ("key " + std::to_string (key));
        StruckBell bell;
        bell.prepare (rate);
        const auto samples = ring (bell, key, 1.2, rate);
        const double lowest = noteFrequency (StruckBell::lowestNote + key);

        // The upper partials, over the first quarter of a second, when even the shortest still rings.
        for (std::size_t p = 2; p < StruckBell::PARTIALS.size(); ++p)
        {
            // The probe between two partials sits at their geometric mean, the same musical
            // distance from both. A window of 12000 samples is a quarter of a second and so tells
            // apart tones some 4 Hz or more from each other.
            const double frequency = lowest * StruckBell::PARTIALS[p].ratio;
            const double below = lowest * StruckBell::PARTIALS[p - 1].ratio;
            const double at = amplitudeAt (samples, 0, 12000, frequency, rate);
            const double between = amplitudeAt (samples, 0, 12000, std::sqrt (frequency * below), rate);
            SCOPED_TRACE ("partial " + std::to_string (p) + " at " + std::to_string (frequency) + " Hz");
            // The partial decays within the window, so its measured amplitude may fall to a
            // quarter of its nominal level. The 30 dB below ask that it stand about 32 times above
            // the gap beneath it.
            EXPECT_GT (at, 0.25 * StruckBell::PARTIALS[p].level);
            EXPECT_GT (decibels (at / between), 30.0);
        }

        // The two lowest lie about 1 Hz apart, so that a second's stretch hears them as one.
        const double fundamental = amplitudeAt (samples, 0, 48000, lowest, rate);
        // Only a floor is asked here, since the two lowest partials partly add and partly cancel
        // within the second.
        EXPECT_GT (fundamental, 0.1);
        // Its key, and not a neighbour's: a semitone off reads far less.
        EXPECT_GT (decibels (fundamental / amplitudeAt (samples, 0, 48000, lowest * 1.0595, rate)), 20.0);
    }
}

TEST (StruckBell, theTwoLowestPartialsBeatAboutOnceASecond)
{
    constexpr double rate = 48000.0;
    StruckBell bell;
    bell.prepare (rate);
    const auto samples = ring (bell, 0, 4.0, rate);

    // Their sum swells and fades: the level over a tenth of a second rises again after falling.
    std::vector<double> levels;
    // Starting at 4800 leaves out the first tenth of a second, where the strike itself makes the
    // level rise. The four seconds then give 39 levels.
    for (std::size_t start = 4800; start + 4800 <= samples.size(); start += 4800)
        levels.push_back (rms (samples, start, 4800));
    int swells = 0;
    // A swell is a level above both its neighbours, so the two ends of the list cannot count. At
    // about one beat a second the 3.9 seconds hold about four, and the bounds leave room for two
    // either way.
    for (std::size_t i = 1; i + 1 < levels.size(); ++i)
        swells += levels[i] > levels[i - 1] && levels[i] > levels[i + 1] ? 1 : 0;
    EXPECT_GE (swells, 2);
    EXPECT_LE (swells, 6);
}

TEST (StruckBell, eachPartialRingsDownAtItsOwnPaceAndTheLowestForSixToTenSeconds)
{
    constexpr double rate = 48000.0;
    StruckBell bell;
    bell.prepare (rate);
    const auto samples = ring (bell, 0, 12.0, rate);
    const double lowest = noteFrequency (StruckBell::lowestNote);

    // The upper partials, each on its own, 60 dB per ring time, measured over half its ring.
    for (std::size_t p = 2; p < StruckBell::PARTIALS.size(); ++p)
    {
        const auto& partial = StruckBell::PARTIALS[p];
        SCOPED_TRACE ("partial " + std::to_string (p));
        const auto start = static_cast<std::size_t> (0.1 * rate);
        // Half a ring time lies between the two windows, and 60 dB per ring time makes that a fall
        // of 30 dB. A partial that rings 2 seconds, for example, is measured at samples 4800 and
        // 52800. Both windows are equally long, so the decay inside them cancels in the ratio.
        const auto later = start + static_cast<std::size_t> (0.5 * partial.ringSeconds * rate);
        const double frequency = lowest * partial.ratio;
        const double fall = decibels (amplitudeAt (samples, later, 9600, frequency, rate) /
                                      amplitudeAt (samples, start, 9600, frequency, rate));
        EXPECT_NEAR (fall, -30.0, 1.5);
    }

    // The whole bell: from its loudest second, 60 dB down within 6 to 10 seconds.
    const double loudest = rms (samples, 0, 48000);
    double secondsToSixty = 0.0;
    // Keeps the start of the last one-second window still above -60 dB, not the first one below
    // it, so a dip between two beats cannot end the count early. The windows reach up to a start
    // of 11 seconds, which leaves room for a ring that is too long to fail the upper bound.
    for (std::size_t start = 0; start + 48000 <= samples.size(); start += 4800)
        if (decibels (rms (samples, start, 48000) / loudest) > -60.0)
            secondsToSixty = static_cast<double> (start) / rate;
    EXPECT_GE (secondsToSixty, 6.0);
    EXPECT_LE (secondsToSixty, 10.0);
}

TEST (StruckBell, theMalletSwellsOverAFewMillisecondsFromSilence)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        StruckBell bell;
        bell.prepare (rate);
        const auto samples = ring (bell, 0, 0.05, rate);
        // Truncated to whole samples: 44 at 44100 Hz, 48 at 48000 Hz and 96 at 96000 Hz.
        const auto millisecond = static_cast<std::size_t> (rate / 1000.0);

        EXPECT_EQ (samples[0], 0.0f);
        // The level of each millisecond; the loudest comes a few in, and the first is far softer.
        std::vector<double> levels;
        for (std::size_t start = 0; start + millisecond <= samples.size(); start += millisecond)
            levels.push_back (rms (samples, start, millisecond));
        const auto loudest = std::max_element (levels.begin(), levels.end());
        const auto loudestMs = loudest - levels.begin();
        // The index counts from zero, so 2 means that the third millisecond is the loudest.
        EXPECT_GE (loudestMs, 2);
        EXPECT_LE (loudestMs, 10);
        EXPECT_LT (levels[0], 0.5 * *loudest);
    }
}

TEST (StruckBell, aStrikeRingsAwayToExactSilenceWithinSixteenSeconds)
{
    constexpr double rate = 8000.0;
    StruckBell bell;
    bell.prepare (rate);
    const auto samples = ring (bell, 0, 20.0, rate);
    // Compares magnitudes, so that max_element finds the peak whether it is positive or negative.
    const auto quieter = [] (float a, float b) { return std::abs (a) < std::abs (b); };
    const auto peak = std::abs (*std::max_element (samples.begin(), samples.end(), quieter));

    const auto end = std::find_if (samples.rbegin(), samples.rend(), [] (float s) { return s != 0.0f; });
    // The distance from a reverse iterator to rend is the index of its sample plus one. A last
    // non-zero sample at index 99999 gives 100000, or 12.5 seconds at 8000 Hz. A bell that made no
    // sound would give 0 and fail the lower bound.
    const double lastSound = static_cast<double> (samples.rend() - end) / rate;
    EXPECT_LE (lastSound, 16.0);
    EXPECT_GT (lastSound, 12.0);
    EXPECT_FALSE (bell.isRinging());
    // It stops where it can no longer be heard.
    EXPECT_LT (decibels (rms (samples, static_cast<std::size_t> ((lastSound - 0.1) * rate), 800) / peak),
               -100.0);
    EXPECT_LE (peak, 1.0f);
}

TEST (StruckBell, partialsTheRateCannotCarryAreLeftOutRatherThanFoldedBack)
{
    constexpr double rate = 8000.0;
    StruckBell bell;
    bell.prepare (rate);
    const auto samples = ring (bell, 0, 1.0, rate);
    const double lowest = noteFrequency (StruckBell::lowestNote);

    for (const auto& partial : StruckBell::PARTIALS)
    {
        const double frequency = lowest * partial.ratio;
        // Where a partial would land if it were folded: at 8000 Hz, one of 5000 Hz would sound at
        // 3000 Hz, and one of 9000 Hz at 1000 Hz. One between 3600 and 4000 Hz would keep its own
        // frequency, and must be absent there too.
        const double heard = frequency < 0.45 * rate ? frequency : std::fmod (frequency, rate);
        const double folded = heard > rate / 2.0 ? rate - heard : heard;
        SCOPED_TRACE (frequency);
        if (frequency < 0.45 * rate)
            EXPECT_GT (amplitudeAt (samples, 0, 8000, frequency, rate), 0.005);
        else
            EXPECT_LT (amplitudeAt (samples, 0, 8000, folded, rate), 1.0e-4);
    }
}

TEST (StruckBell, keysRepeatEveryOctaveAndTheSameStrikesGiveTheSameSamples)
{
    constexpr double rate = 48000.0;
    StruckBell a;
    StruckBell b;
    StruckBell c;
    a.prepare (rate);
    b.prepare (rate);
    c.prepare (rate);
    // Keys 5 and 17 lie twelve apart, as do 3 and -9 below, so negative keys wrap to the same
    // octave as well. The vectors are compared for exact equality.
    EXPECT_EQ (ring (a, 5, 0.5, rate), ring (b, 17, 0.5, rate));
    a.reset();
    EXPECT_EQ (ring (a, 3, 0.5, rate), ring (c, -9, 0.5, rate));

    a.reset();
    // Bell b still holds the strike on key 17, so preparing it again must clear it as fully as
    // reset clears a. The call to sample() on the silent bell must not alter the strike that
    // follows either.
    b.prepare (rate);
    EXPECT_FALSE (a.isRinging());
    EXPECT_EQ (a.sample(), 0.0f);
    EXPECT_EQ (ring (a, 0, 0.5, rate), ring (b, 0, 0.5, rate));
}

TEST (StruckBell, aStrikeWhileItRingsAddsWithoutAJump)
{
    constexpr double rate = 48000.0;
    StruckBell bell;
    bell.prepare (rate);
    auto samples = ring (bell, 0, 1.0, rate);
    const auto again = ring (bell, 0, 0.01, rate);

    // The step across the second strike is no larger than the steps of the ringing before it.
    double largestStep = 0.0;
    // The last 480 samples are 10 ms of plain ringing; they set the step size that the first
    // sample after the second strike may exceed by one per cent.
    for (std::size_t i = samples.size() - 480; i < samples.size(); ++i)
        largestStep = std::max (largestStep, static_cast<double> (std::abs (samples[i] - samples[i - 1])));
    EXPECT_LE (std::abs (again[0] - samples.back()), 1.01 * largestStep);
    EXPECT_GT (rms (again, 240, 240), rms (samples, samples.size() - 240, 240));
}

TEST (StruckBell, strikingAndRingingNeitherAllocateNorLock)
{
    StruckBell bell;
    bell.prepare (48000.0);
    float sum = 0.0f;
    // Preparing stays outside the counted stretch and is free to allocate. Inside, the second and
    // third strikes fall on a bell that has rung for only a second, so overlapping strikes are
    // covered too.
    const auto counts = quenari::testing::RealtimeGuard::countDuring (
        [&]
        {
            for (int strike = 0; strike < 3; ++strike)
            {
                bell.strike (strike);
                for (int i = 0; i < 48000; ++i)
                    sum += bell.sample();
            }
            bell.reset();
        });
    EXPECT_EQ (counts, quenari::testing::RealtimeCounts{});
    // Reading the sum afterwards gives the samples a use and catches a NaN or an infinity among
    // them.
    EXPECT_TRUE (std::isfinite (sum));
}
