// SPDX-License-Identifier: GPL-3.0-or-later
#include "StraightforwardVoice.h"
#include "SynthTestSupport.h"
#include "synth/Synth.h"
#include "synth/Waveforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

using synth_test::Controls;
using synth_test::directTriangle;
using synth_test::glideSamples;
using velm::Synth;

constexpr double pi = 3.14159265358979323846;

/** The frequency of a voice's output, from the interpolated upward zero crossings over one second
    that follows 0.2 s of settling. */
double measuredFrequency (Synth& synth, int note, double sampleRate)
{
    // The skipped 0.2 s keeps the onset of the filter and the first glides out of the measurement.
    const int settle = static_cast<int> (0.2 * sampleRate);
    const int span = static_cast<int> (sampleRate);
    float previous = 0.0f;
    double firstCrossing = -1.0;
    double lastCrossing = -1.0;
    int crossings = 0;

    for (int i = 0; i < settle + span; ++i)
    {
        const float current = synth.sample (note, 1.0f);

        // Counts upward crossings only, one per cycle for a wave that crosses zero twice a cycle.
        // A sample of exactly 0 counts as the end of a crossing and cannot start another.
        if (i > settle && previous < 0.0f && current >= 0.0f)
        {
            // Places the crossing on the straight line between two samples: from -0.25 to 0.75 it
            // lies 0.25 of a sample after i - 1. previous is below 0 and current is not, so the
            // divisor is never 0.
            const double crossing = (i - 1) + previous / (static_cast<double> (previous) - current);
            firstCrossing = crossings == 0 ? crossing : firstCrossing;
            lastCrossing = crossing;
            ++crossings;
        }

        previous = current;
    }

    // Crossings enclose one period fewer than their number. Averaging over the whole second
    // spreads the error of the two end points over hundreds of periods. With fewer than two
    // crossings there is no period, and the result is 0.
    return crossings > 1 ? (crossings - 1) * sampleRate / (lastCrossing - firstCrossing) : 0.0;
}

TEST (SynthVoice, beforeAnyControlsItIsASawThroughA4000HzLowpassAtLevel0Point7)
{
    constexpr double rate = 48000.0;
    Synth synth;
    // controls is never called here, so the comparison pins the values a synth has straight after
    // prepare.
    synth.prepare (rate, 512);

    // The same voice built from its definition in double precision: a polyBLEP saw at middle C, a
    // topology-preserving state-variable lowpass at 4000 Hz and Q 0.7071, the 0.35 s follower.
    const double frequency = 440.0 * std::pow (2.0, (60 - 69) / 12.0);
    const double h = frequency / rate;
    // The tangent compensates for the frequency warping of the discrete integrators, so that the
    // cutoff falls at 4000 Hz itself; here g is about 0.268.
    const double g = std::tan (pi * 4000.0 / rate);
    const double damping = 1.0 / 0.7071;
    // The share of the remaining distance that the envelope covers per sample, about 1 / 16800 at
    // this rate.
    const double coefficient = 1.0 - std::exp (-1.0 / (0.35 * rate));
    double phase = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double envelope = 0.0;
    double largestDifference = 0.0;

    for (int i = 0; i < 4800; ++i)
    {
        double blep = 0.0;

        // The correction spans one phase step on each side of the wrap. At phase 0 it is -1, which
        // lifts the naive saw from -1 to 0; just before 1 it approaches +1, which brings the saw
        // down from +1 to 0.
        if (phase < h)
            blep = 2.0 * (phase / h) - (phase / h) * (phase / h) - 1.0;
        else if (phase > 1.0 - h)
            blep = ((phase - 1.0) / h) * ((phase - 1.0) / h) + 2.0 * ((phase - 1.0) / h) + 1.0;

        // Evaluated before the phase advances, so the first sample belongs to phase 0. Advancing
        // first would put the whole reference one sample ahead.
        const double saw = 2.0 * phase - 1.0 - blep;
        phase += h;
        phase -= std::floor (phase);

        // Solves the filter's feedback loop for the present sample, so that no unit delay enters
        // the loop. s1 and s2 are the states of the two integrators.
        const double highpass = (saw - (damping + g) * s1 - s2) / (1.0 + damping * g + g * g);
        // Must read s1 before the next line overwrites it; the lowpass depends on the old s2 in
        // the same way.
        const double bandpass = g * highpass + s1;
        s1 = g * highpass + bandpass;
        const double lowpass = g * bandpass + s2;
        s2 = g * bandpass + lowpass;

        // The envelope moves before it is applied, so the first sample is already scaled by one
        // step and not by 0.
        envelope += (1.0 - envelope) * coefficient;
        // The saturation acts on the filtered wave alone. Envelope and level multiply afterwards,
        // so they change the loudness but not the amount of distortion.
        const double expected = std::tanh (0.3 * lowpass) * envelope * 0.7;

        largestDifference = std::max (largestDifference, std::abs (synth.sample (60, 1.0f) - expected));
    }

    // Leaves room for the rounding of a float voice against this double precision reference.
    EXPECT_LT (largestDifference, 1.0e-5);
}

struct TuningCase
{
    const char* name;
    int note;
    double expectedHz;
};

TEST (SynthVoice, notesAreTunedInEqualTemperamentAndANegativeNoteKeepsThePitch)
{
    const TuningCase cases[] = {
        {"note 57 is A3", 57, 220.0},
        {"note 60 is middle C", 60, 261.6255653},
        {"note 69 is A4", 69, 440.0},
        {"note -1 keeps the pitch of a new synth, middle C", -1, 261.625565},
    };

    for (const double rate : {44100.0, 48000.0})
    {
        for (const auto& row : cases)
        {
            SCOPED_TRACE (std::string (row.name) + " at " + std::to_string (rate) + " Hz");
            Synth synth;
            synth.prepare (rate, 512);
            Controls sineVoice;
            sineVoice.cutoffHz = 8000.0f;
            sineVoice.applyTo (synth);

            // The pitch is first measured in the sound itself, to a thousandth of a hertz. This
            // also feeds the note to the synth, which the check of getFrequency below relies on.
            EXPECT_NEAR (measuredFrequency (synth, row.note, rate), row.expectedHz, 1.0e-3);
            EXPECT_NEAR (synth.getFrequency(), row.expectedHz, 1.0e-6);
        }
    }
}

TEST (SynthVoice, aNegativeNoteAfterAResetPlaysTheLastNoteFromPhaseZero)
{
    Synth synth;
    synth.prepare (48000.0, 512);

    // Moves the held pitch to 440 Hz, away from the starting middle C, so that the checks below
    // can tell keeping the note from falling back to the initial one.
    for (int i = 0; i < 1000; ++i)
        synth.sample (69, 1.0f);

    synth.reset();
    EXPECT_EQ (synth.getPhase(), 0.0);
    EXPECT_EQ (synth.getEnvelope(), 0.0f);

    synth.sample (-1, 1.0f);
    EXPECT_EQ (synth.getFrequency(), 440.0);
    // One sample after the reset the phase is exactly one step, 440 / 48000 or about 0.00917, so
    // the sample itself was taken at phase 0.
    EXPECT_NEAR (synth.getPhase(), 440.0 / 48000.0, 1.0e-15);
}

struct CrossFadeCase
{
    const char* name;
    // Selects what from and to number: shapes when true, filter types when false.
    bool waveforms;
    int from;
    int to;
};

TEST (SynthVoice, aNewShapeOrFilterCrossFadesWithWeightsSummingToOneOverTwentyMilliseconds)
{
    const CrossFadeCase cases[] = {
        {"sine into triangle", true, 0, 1},
        {"square into noise", true, 3, 4},
        {"lowpass into bandpass", false, 0, 2},
        {"highpass into lowpass", false, 1, 0},
    };

    // Guards the floor in glideSamples: a product rounded to just below 882 would lose a sample.
    EXPECT_EQ (glideSamples (44100.0), 882);

    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        for (const auto& row : cases)
        {
            SCOPED_TRACE (std::string (row.name) + " at " + std::to_string (rate) + " Hz");
            Synth synth;
            synth.prepare (rate, 512);
            // Reads the synth afresh on each call, so it follows the fade as the samples pass.
            const auto weight = [&] (int index)
            {
                const auto& smoothed =
                    row.waveforms ? synth.getWaveWeight (index) : synth.getFilterWeight (index);
                return smoothed.getCurrentValue();
            };
            // The conditional in parentheses below names one of the two members itself, so the
            // assignment reaches that member and leaves the other at its default.
            Controls controls;
            (row.waveforms ? controls.waveform : controls.filterType) = row.from;
            controls.applyTo (synth);

            // Lets the starting choice fade in fully. Without it the change would begin in the
            // middle of another fade, and the weights of from and to alone need not add up to 1.
            for (int i = 0; i < glideSamples (rate); ++i)
                synth.sample (60, 1.0f);

            ASSERT_EQ (weight (row.from), 1.0f);
            (row.waveforms ? controls.waveform : controls.filterType) = row.to;
            controls.applyTo (synth);
            // The fade lasts 882, 960 or 1920 samples at the three rates.
            const int fade = static_cast<int> (std::floor (0.02 * rate));

            for (int i = 1; i <= fade; ++i)
            {
                synth.sample (60, 1.0f);
                ASSERT_NEAR (weight (row.from) + weight (row.to), 1.0f, 1.0e-4f) << "sample " << i;

                // Together with the exact checks after the loop this fixes the length: one sample
                // early the new weight is still below 1, and at the last sample it has arrived.
                if (i == fade - 1)
                {
                    EXPECT_LT (weight (row.to), 1.0f);
                }
            }

            EXPECT_EQ (weight (row.from), 0.0f);
            EXPECT_EQ (weight (row.to), 1.0f);
        }
    }
}

struct SilencingCase
{
    const char* name;
    int waveform;
    int filterType;
};

TEST (SynthVoice, aShapeOrFilterOutsideItsRangeFadesTheVoiceToSilenceInTwentyMilliseconds)
{
    const SilencingCase cases[] = {
        {"waveform 7", 7, 0},
        {"waveform -1", -1, 0},
        {"filter type 5", 0, 5},
    };
    constexpr double rate = 48000.0;

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        Synth synth;
        synth.prepare (rate, 512);
        Controls controls;
        controls.applyTo (synth);
        float loudest = 0.0f;

        // 0.2 s at level 1 brings the envelope to about 0.44, so the voice is plainly audible
        // before the change.
        for (int i = 0; i < 9600; ++i)
            loudest = std::max (loudest, std::abs (synth.sample (60, 1.0f)));

        ASSERT_GT (loudest, 0.05f);
        controls.waveform = row.waveform;
        controls.filterType = row.filterType;
        controls.applyTo (synth);

        for (int i = 0; i < glideSamples (rate); ++i)
            synth.sample (60, 1.0f);

        // The second half of the condition skips the loop for rows that keep waveform 0, whose
        // shape weight is not meant to fade. The filter loop below does the same for rows that
        // keep filter 0.
        for (int k = 0; k < velm::SynthControls::waveformCount && row.waveform != 0; ++k)
            EXPECT_EQ (synth.getWaveWeight (k).getCurrentValue(), 0.0f) << "shape " << k;

        for (int k = 0; k < velm::SynthControls::filterTypeCount && row.filterType != 0; ++k)
            EXPECT_EQ (synth.getFilterWeight (k).getCurrentValue(), 0.0f) << "filter " << k;

        // The filters may ring for a moment after their input stops.
        for (int i = 0; i < 480; ++i)
            synth.sample (60, 1.0f);

        // The level stays at 1 throughout, so the envelope is still rising here and the silence
        // has to come from the faded weights.
        float tail = 0.0f;

        for (int i = 0; i < 4800; ++i)
            tail = std::max (tail, std::abs (synth.sample (60, 1.0f)));

        EXPECT_LT (tail, 1.0e-6f);
    }
}

struct ClampCase
{
    const char* name;
    Controls controls;
    // The getter of the smoothed parameter the row is about; the test reads the clamped value
    // through it.
    const Synth::Smoother& (Synth::*parameter)() const;
    float expected;
    // With a tolerance of 0 the value must match exactly. The delay rows allow a little for the
    // conversion from milliseconds to samples.
    float tolerance;
};

// Takes a plain function pointer, to which a lambda without captures converts, so that each row
// can start from the defaults and change one field in place.
Controls controlsWith (void (*change) (Controls&))
{
    Controls controls;
    change (controls);
    return controls;
}

TEST (SynthVoice, controlsHoldCutoffDelayTimeFeedbackAndDelayMixToTheirRanges)
{
    // Delay times are expected in samples: 2000 ms at 48000 Hz are 96000, 750 ms are 36000 and 20
    // ms are 960. The rows inside a range show that the limits leave valid values alone.
    const ClampCase cases[] = {
        {"cutoff 5 Hz becomes 20 Hz", controlsWith ([] (Controls& c) { c.cutoffHz = 5.0f; }),
         &Synth::getCutoff, 20.0f, 0.0f},
        {"cutoff 30000 Hz becomes 0.45 x 48000 Hz",
         controlsWith ([] (Controls& c) { c.cutoffHz = 30000.0f; }), &Synth::getCutoff, 21600.0f, 0.0f},
        {"cutoff 21000 Hz is in range", controlsWith ([] (Controls& c) { c.cutoffHz = 21000.0f; }),
         &Synth::getCutoff, 21000.0f, 0.0f},
        {"delay 5000 ms becomes 2000 ms", controlsWith ([] (Controls& c) { c.delayMs = 5000.0f; }),
         &Synth::getDelayTime, 96000.0f, 0.5f},
        {"delay 5 ms becomes 20 ms", controlsWith ([] (Controls& c) { c.delayMs = 5.0f; }),
         &Synth::getDelayTime, 960.0f, 0.01f},
        {"delay 750 ms is in range", controlsWith ([] (Controls& c) { c.delayMs = 750.0f; }),
         &Synth::getDelayTime, 36000.0f, 0.5f},
        {"feedback 1.5 becomes 0.9", controlsWith ([] (Controls& c) { c.feedback = 1.5f; }),
         &Synth::getFeedback, 0.9f, 0.0f},
        {"feedback -0.5 becomes 0", controlsWith ([] (Controls& c) { c.feedback = -0.5f; }),
         &Synth::getFeedback, 0.0f, 0.0f},
        {"delay mix -0.2 becomes 0", controlsWith ([] (Controls& c) { c.delayMix = -0.2f; }),
         &Synth::getDelayMix, 0.0f, 0.0f},
        {"delay mix 1.4 becomes 1", controlsWith ([] (Controls& c) { c.delayMix = 1.4f; }),
         &Synth::getDelayMix, 1.0f, 0.0f},
        {"resonance 3 is not clamped", controlsWith ([] (Controls& c) { c.resonance = 3.0f; }),
         &Synth::getResonance, 3.0f, 0.0f},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        Synth synth;
        synth.prepare (48000.0, 512);
        row.controls.applyTo (synth);
        // No sample has been played, so the glide may not have moved yet and only its target shows
        // the clamped value. The inner parentheses are required because a call binds tighter than
        // the member pointer operator.
        EXPECT_NEAR ((synth.*row.parameter)().getTargetValue(), row.expected, row.tolerance);
    }
}

TEST (SynthTriangle, theScaleIsEightOverPiSquaredAndGivesAFullSeriesAUnitPeak)
{
    EXPECT_NEAR (static_cast<double> (velm::waveforms::triangleScale), 8.0 / (pi * pi), 1.0e-7);

    // 1 + 1/9 + 1/25 + ... = pi^2 / 8: at a quarter cycle, where every harmonic peaks, a long series
    // scaled by it comes to 1; the 16 harmonics of the voice to within 2 %.
    double series = 0.0;
    // Stopping at k = 19999 leaves out about 1 / 40000 of the sum, well inside the tolerance of
    // 1.0e-4.
    for (int k = 1; k < 20000; k += 2)
        series += 1.0 / (static_cast<double> (k) * k);
    EXPECT_NEAR (series * static_cast<double> (velm::waveforms::triangleScale), 1.0, 1.0e-4);
    // additiveTriangle takes the sine of the phase, not the phase, so 1.0 means a quarter cycle.
    // Ending at harmonic 31 leaves the peak about 1.3 % short.
    EXPECT_NEAR (velm::waveforms::additiveTriangle (1.0, velm::waveforms::maximumTriangleHarmonics), 1.0,
                 2.0e-2);
}

TEST (SynthWaveforms, thePolyBlepSmoothsTheSawsJumpAndLeavesTheRestAlone)
{
    const auto correctedSaw = [] (double t, double h)
    { return (2.0 * t - 1.0) - velm::waveforms::polyBlep (t, h); };

    // Phase steps up to 0.45, the largest the voice uses, where only phases from 0.45 to 0.55 lie
    // outside the correction.
    for (const double h : {0.001, 0.01, 0.1, 0.45})
    {
        SCOPED_TRACE (testing::Message() << "phase step " << h);

        // Away from the jump the naive saw is left as it is.
        for (int i = 0; i <= 1000; ++i)
        {
            // Runs evenly from h to 1 - h, both ends included; with h = 0.1 the middle step i =
            // 500 gives 0.5.
            const double t = h + (1.0 - 2.0 * h) * i / 1000.0;
            ASSERT_EQ (velm::waveforms::polyBlep (t, h), 0.0) << "phase " << t;
        }

        // The naive saw jumps from +1 to -1 where the phase wraps; the corrected one goes through 0.
        const double tiny = h * 1.0e-6;
        // Just before the wrap the naive saw and the correction are both close to +1, just after
        // it both are close to -1, so their difference nearly vanishes on either side.
        EXPECT_NEAR (correctedSaw (1.0 - tiny, h), 0.0, 1.0e-5);
        EXPECT_NEAR (correctedSaw (tiny, h), 0.0, 1.0e-5);

        // The correction fades in and out with neither a step nor a kink at the edges of its window.
        const double e = h * 1.0e-4;
        for (const double edge : {h, 1.0 - h})
        {
            // Near an edge the correction is the square of the distance in steps: a ten-thousandth
            // of a step inside, it is 1.0e-8 in size.
            EXPECT_NEAR (velm::waveforms::polyBlep (edge - e, h), 0.0, 1.0e-6) << "edge " << edge;
            EXPECT_NEAR (velm::waveforms::polyBlep (edge + e, h), 0.0, 1.0e-6) << "edge " << edge;
        }
        // The two values are about -1.0e-8 and -4.0e-8, so the slope is about 3.0e-4 / h, or
        // 1.5e-4 of the steepest one. A straight ramp would leave a far larger share here.
        const double slopeInside =
            (velm::waveforms::polyBlep (h - e, h) - velm::waveforms::polyBlep (h - 2.0 * e, h)) / e;
        // Next to its steepest slope, 2 / h, at the jump.
        EXPECT_LT (std::abs (slopeInside) / (2.0 / h), 1.0e-3);
    }
}

struct HarmonicCountCase
{
    const char* name;
    double frequency;
    double rate;
    int harmonics;
};

TEST (SynthTriangle, theTriangleSumsTheOddHarmonicsBelow0Point45TimesTheRateUpToSixteen)
{
    // The limit is 0.45 x 44100 = 19845 Hz and is itself excluded. The sixteenth odd harmonic is
    // the 31st, so the count drops to 15 once the fundamental passes 19845 / 31, about 640.16 Hz.
    // At 22050 Hz the limit is 9922.5 Hz, below note 127.
    const HarmonicCountCase cases[] = {
        {"440 Hz: 31 x 440 Hz is below 19845 Hz", 440.0, 44100.0, 16},
        {"just below 19845 / 31 Hz", 19845.0 / 31.0 - 0.01, 44100.0, 16},
        {"just above 19845 / 31 Hz", 19845.0 / 31.0 + 0.01, 44100.0, 15},
        {"5000 Hz: 15000 Hz is below 19845 Hz, 25000 Hz is not", 5000.0, 44100.0, 2},
        {"the fundamental just below the limit", 19844.0, 44100.0, 1},
        {"the fundamental at the limit", 19845.0, 44100.0, 0},
        {"note 127 at 22050 Hz", 12543.853951415975, 22050.0, 0},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        const int count = velm::waveforms::triangleHarmonicCount (row.frequency, row.rate);
        EXPECT_EQ (count, row.harmonics);

        // directTriangle is given the frequency and the rate instead of the count, so both sides
        // have to agree on where the series ends as well as on its sum.
        for (const double phase : {0.0, 0.01, 0.1, 0.23, 0.5, 0.77, 0.999})
            EXPECT_NEAR (velm::waveforms::additiveTriangle (std::sin (2.0 * pi * phase), count),
                         directTriangle (phase, row.frequency, row.rate), 1.0e-6)
                << "phase " << phase;
    }
}

TEST (SynthTriangle, theRecurrenceStaysWithinOneMillionthOfTheSinesOverTheWholeNoteRange)
{
    // Picks the zeros and peaks of the sine and points a hair from the wrap, where rounding in a
    // recurrence is most likely to matter.
    std::vector<double> phases{0.0, 1.0e-12, 0.125, 0.25, 0.5, 0.75, 1.0 - 1.0e-12};

    for (int i = 0; i < 2048; ++i)
        phases.push_back (i / 2048.0 + 0.3 / 2048.0);

    // A fixed seed repeats the same phases on each run, and the failure message prints it.
    const std::uint64_t seed = 20240611u;
    std::mt19937_64 random (seed);

    for (int i = 0; i < 2048; ++i)
        phases.push_back (static_cast<double> (random() >> 11) * 0x1.0p-53);

    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        for (int note = 0; note <= 127; ++note)
        {
            const double frequency = juce::MidiMessage::getMidiNoteInHertz (note, 440.0);
            const int count = velm::waveforms::triangleHarmonicCount (frequency, rate);
            double largest = 0.0;

            for (const double phase : phases)
            {
                const float recurrence =
                    velm::waveforms::additiveTriangle (std::sin (2.0 * pi * phase), count);
                largest = std::max (largest, std::abs (static_cast<double> (recurrence) -
                                                       directTriangle (phase, frequency, rate)));
            }

            // Asserted once per note and rate, on the worst of all the phases.
            ASSERT_LE (largest, 1.0e-6) << "note " << note << " at " << rate << " Hz, seed " << seed;
        }
    }
}

TEST (SynthVoice, aNoteAbove0Point45TimesTheRatePlaysAtThatRateWithASilentTriangle)
{
    constexpr double rate = 22050.0;
    Synth synth;
    synth.prepare (rate, 512);
    Controls triangleVoice;
    triangleVoice.waveform = velm::SynthControls::triangle;
    triangleVoice.applyTo (synth);

    // Plays out the change to the triangle, since a shape still fading out could be heard. Level 0
    // keeps the envelope at rest meanwhile.
    for (int i = 0; i < glideSamples (rate); ++i)
        synth.sample (127, 0.0f);

    synth.reset();

    for (int i = 0; i < 2000; ++i)
    {
        const double before = synth.getPhase();
        ASSERT_EQ (synth.sample (127, 1.0f), 0.0f) << "sample " << i;
        const double step = synth.getPhase() - before;
        // Adding the floor back undoes a wrap: from 0.9 to 0.35 the difference is -0.55, and -0.55
        // + 1 is the step 0.45. Note 127, at about 12544 Hz, is thus held to 9922.5 Hz.
        ASSERT_NEAR (step - std::floor (step), 0.45, 1.0e-12) << "sample " << i;
    }

    // The silence is the triangle's, not the envelope's.
    EXPECT_GT (synth.getEnvelope(), 0.2f);
}

TEST (SynthVoice, theEnvelopeReachesOneMinusOneOverEOfALevelStepIn0Point35Seconds)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        Synth synth;
        synth.prepare (rate, 512);
        // Rounds to the nearest sample, because 0.35 has no exact binary form and truncation could
        // lose one: 15435, 16800 and 33600 samples.
        const int timeConstant = static_cast<int> (std::lround (0.35 * rate));

        for (int i = 0; i < timeConstant; ++i)
            synth.sample (60, 1.0f);

        EXPECT_NEAR (synth.getEnvelope(), 1.0 - std::exp (-1.0), 1.0e-4);

        for (int i = 0; i < timeConstant; ++i)
            synth.sample (60, 0.0f);

        // The fall starts from 0.632, not from 1, and one time constant later leaves 0.632 x
        // 0.368, about 0.233. Rise and fall therefore share the same speed.
        EXPECT_NEAR (synth.getEnvelope(), (1.0 - std::exp (-1.0)) * std::exp (-1.0), 1.0e-4);
    }
}

TEST (SynthVoice, aVoiceLevelOfZeroIsExactSilenceWhateverTheNoteAndLevel)
{
    constexpr double rate = 48000.0;
    // One synth goes through all the shapes, so each change starts from the state the previous
    // shape left.
    Synth synth;
    synth.prepare (rate, 512);

    for (int waveform = 0; waveform < velm::SynthControls::waveformCount; ++waveform)
    {
        Controls silent;
        silent.waveform = waveform;
        silent.filterType = waveform % 3;
        silent.voiceLevel = 0.0f;
        silent.applyTo (synth);

        // The voice level glides too, so exact zero can be demanded only once its 20 ms have
        // passed.
        for (int i = 0; i < glideSamples (rate); ++i)
            synth.sample (60, 1.0f);

        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (synth.sample (24 + (i / 100) % 80, static_cast<float> (i % 7) / 3.0f), 0.0f)
                << "waveform " << waveform << ", sample " << i;
    }
}

/** A scripted stretch of a session: every block sets new controls, the notes and levels move, so that
    every shape, filter, glide and retuning is exercised. */
struct ScriptStep
{
    int waveform;
    int filterType;
    float cutoffHz;
    float resonance;
    float voiceLevel;
    // A negative value holds the pitch of the step before for the whole step.
    int firstNote;
};

// Some steps leave the valid ranges on purpose: shape 7, filter 5 and cutoffs of 30000 and 5 Hz.
// The reference voice has to fade and clamp in the same way to stay equal.
const ScriptStep script[] = {
    {2, 0, 4000.0f, 0.7071f, 0.7f, 60},   {1, 0, 1200.0f, 0.7071f, 0.65f, 48},
    {0, 1, 300.0f, 0.7071f, 0.65f, 52},   {3, 2, 2500.0f, 2.0f, 0.8f, 71},
    {4, 2, 2500.0f, 0.3f, 0.8f, 30},      {2, 1, 18000.0f, 0.3f, 0.5f, 100},
    {3, 0, 90.0f, 5.0f, 0.9f, 20},        {1, 2, 700.0f, 0.7071f, 0.65f, 0},
    {4, 0, 30000.0f, 0.7071f, 0.6f, 127}, {7, 1, 5.0f, 1.0f, 0.7f, 64},
    {2, 5, 1000.0f, 1.0f, 0.7f, 64},      {1, 0, 1000.0f, 1.0f, 0.7f, -1},
};

/** Runs the script through the product voice and the straightforward one and returns the largest
    difference; the script's triangle steps play triangleWaveform instead. With exact set, fails at the
    first sample whose bits differ. */
double compareWithStraightforwardVoice (double rate, bool exact, int triangleWaveform)
{
    Synth synth;
    synth_test::StraightforwardVoice reference;
    synth.prepare (rate, 512);
    reference.prepare (rate);
    juce::AudioBuffer<float> block (2, 256);
    double largest = 0.0;
    int sampleIndex = 0;

    // The second pass enters the first step from the state the last one left, a transition that a
    // single pass would miss.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto& step : script)
        {
            const int waveform =
                step.waveform == velm::SynthControls::triangle ? triangleWaveform : step.waveform;
            Controls controls;
            controls.waveform = waveform;
            controls.filterType = step.filterType;
            controls.cutoffHz = step.cutoffHz;
            controls.resonance = step.resonance;
            controls.voiceLevel = step.voiceLevel;
            controls.applyTo (synth);
            // Receives the raw script values, out-of-range ones included, and the same replacement
            // for the triangle as the synth.
            reference.controls (waveform, step.filterType, step.cutoffHz, step.resonance, step.voiceLevel);

            // Eight blocks are 2048 samples, more than the 1920 of a 20 ms glide at 96000 Hz, so
            // each glide ends before the next step begins.
            for (int blockIndex = 0; blockIndex < 8; ++blockIndex)
            {
                for (int i = 0; i < block.getNumSamples(); ++i, ++sampleIndex)
                {
                    // Every 97th sample of a block carries another note for that one sample: from
                    // 60, i = 97 gives 157 % 128 = 29, and the next sample returns to 60. The
                    // pitch is thus retuned in the middle of a block, while a negative note stays
                    // negative.
                    const int note =
                        step.firstNote < 0 || i % 97 != 0 ? step.firstNote : (step.firstNote + i) % 128;
                    // Counted over the whole run, so the level changes drift against the blocks of
                    // 256 and fall inside them.
                    const float level = (sampleIndex % 3000) < 1500 ? 1.0f : 0.25f;
                    const float product = synth.sample (note, level);
                    const float expected = reference.sample (note, level);
                    largest = std::max (largest, std::abs (static_cast<double> (product) - expected));

                    if (exact && synth_test::bitsOf (product) != synth_test::bitsOf (expected))
                    {
                        // An ASSERT macro returns no value and so cannot be used in a function
                        // returning double. The failure is recorded here and the early return
                        // avoids a flood of follow-on mismatches.
                        ADD_FAILURE()
                            << "sample " << sampleIndex << ": " << product << " instead of " << expected;
                        return largest;
                    }

                    block.setSample (0, i, product);
                    block.setSample (1, i, product);
                }

                // Runs after the samples have been compared, so the finishing chain adds nothing
                // to the difference; it must leave the voice's own state alone, as the reference
                // has no such step.
                synth.finish (block);
                // Both voices end their block after the same sample, which keeps their block-wise
                // state in step.
                synth.endVoiceBlock();
                reference.endBlock();
            }
        }
    }

    return largest;
}

TEST (SynthVoice, theVoiceComputesTheStraightforwardFormulasBitForBitApartFromTheTriangle)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        // The returned difference is not needed, as a mismatch has already been reported inside.
        // Sine replaces the triangle, whose recurrence rounds differently from the direct sum.
        compareWithStraightforwardVoice (rate, true, velm::SynthControls::sine);
    }
}

TEST (SynthVoice, theTriangleVoiceStaysWithinOneMillionthOfTheStraightforwardOne)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        EXPECT_LE (compareWithStraightforwardVoice (rate, false, velm::SynthControls::triangle), 1.0e-6);
    }
}

TEST (SynthVoice, preparingForANewRateRetunesTheHeldNote)
{
    // Both voices live across all three rates, so the second and third prepare meet a note that is
    // already held.
    Synth synth;
    synth_test::StraightforwardVoice reference;

    for (const double rate : {48000.0, 44100.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        synth.prepare (rate, 512);
        reference.prepare (rate);
        Controls saw;
        saw.waveform = velm::SynthControls::saw;
        saw.applyTo (synth);
        // Names filter 0 outright, so the match depends on the default Controls selecting that
        // filter too.
        reference.controls (velm::SynthControls::saw, 0, saw.cutoffHz, saw.resonance, saw.voiceLevel);

        // The note number never changes, so the retuning has to come from prepare. Keeping the
        // step of 48000 Hz, 440 / 48000, would sound at 404.25 Hz at a rate of 44100 Hz.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (synth_test::bitsOf (synth.sample (69, 1.0f)),
                       synth_test::bitsOf (reference.sample (69, 1.0f)))
                << "sample " << i;
    }
}

} // namespace
