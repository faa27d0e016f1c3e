// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealtimeGuard.h"
#include "SynthTestSupport.h"
#include "synth/Synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using synth_test::bitsOf;
using synth_test::Controls;
using velm::Synth;

/** The engine's use of the synth for a stretch of a session: controls once per block, one voice sample
    per sample written into every channel, then finish. Notes change every 0.3 s and each starts at
    level 1, falling. Returns the finished left channel. */
std::vector<float> play (Synth& synth, const Controls& controls, int blocks, int blockSize = 512)
{
    // One buffer serves each block: finish rewrites it in place, and the next pass overwrites both
    // channels before they are read again.
    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<float> left;
    left.reserve (static_cast<std::size_t> (blocks) * static_cast<std::size_t> (blockSize));
    // Starts at 0 on each call, so a second play on the same synth begins again at note 48 and
    // level 1 while the synth keeps the state it had.
    int sampleIndex = 0;

    for (int b = 0; b < blocks; ++b)
    {
        controls.applyTo (synth);

        for (int i = 0; i < blockSize; ++i, ++sampleIndex)
        {
            // Division and multiplication come before the remainder, so the notes run 48, 53, 58,
            // 63, 68, then 25 % 24 = 1 gives 49. As 5 and 24 share no factor, 24 different notes
            // pass before one repeats. 14400 samples are 0.3 s at 48000 Hz.
            const int note = 48 + (sampleIndex / 14400) * 5 % 24;
            const float level = 1.0f - static_cast<float> (sampleIndex % 14400) / 14400.0f;
            const float voice = synth.sample (note, level);
            block.setSample (0, i, voice);
            block.setSample (1, i, voice);
        }

        synth.finish (block);

        for (int i = 0; i < blockSize; ++i)
            left.push_back (block.getSample (0, i));
    }

    return left;
}

bool allFinite (const std::vector<float>& samples)
{
    // True for an empty vector as well, so the callers must have played at least one block for it
    // to mean anything.
    return std::all_of (samples.begin(), samples.end(), [] (float value) { return std::isfinite (value); });
}

struct RealtimeCase
{
    double rate;
    int blockSize;
};

TEST (SynthRealtime, controlsSampleResetAndFinishNeitherAllocateNorLock)
{
    const RealtimeCase cases[] = {{44100.0, 1},   {44100.0, 37}, {44100.0, 512}, {48000.0, 1},  {48000.0, 37},
                                  {48000.0, 512}, {96000.0, 1},  {96000.0, 37},  {96000.0, 512}};

    for (const auto& row : cases)
    {
        SCOPED_TRACE (std::to_string (row.rate) + " Hz, blocks of " + std::to_string (row.blockSize));
        Synth synth;
        synth.prepare (row.rate, row.blockSize);
        // Both buffers, the synth and its prepare stay outside the counted lambda, because setting
        // them up may allocate.
        juce::AudioBuffer<float> stereo (2, row.blockSize);
        juce::AudioBuffer<float> mono (1, row.blockSize);
        // Half a second of blocks, rounded down: 24000 / 37 gives 648 at 48000 Hz.
        const int blocks = static_cast<int> (0.5 * row.rate) / row.blockSize;
        float loudest = 0.0f;

        const auto counts = quenari::testing::RealtimeGuard::countDuring (
            [&]
            {
                for (int b = 0; b < blocks; ++b)
                {
                    // Every few blocks the sound, the shape and the filter change, so that every glide
                    // and filter update runs.
                    const int sound = (b / 16) % soundCount;
                    auto controls = soundControls (sound, session_defaults::reverb, session_defaults::delay);
                    // The divisors 16, 32 and 48 keep the changes from always falling together:
                    // block 16 moves only the sound, block 32 the sound and the filter, block 48
                    // the sound and the shape.
                    controls.waveform = (b / 48) % velm::SynthControls::waveformCount;
                    controls.filterType = (b / 32) % velm::SynthControls::filterTypeCount;
                    // Ties the resonance to the sound number, so that it moves with the sound even
                    // between sounds that share a resonance.
                    controls.resonance += 0.1f * static_cast<float> (sound);
                    synth.controls (controls);
                    // Alternating two channels with one makes finish meet a new channel count at
                    // each block within the counted stretch.
                    auto& block = b % 2 == 0 ? stereo : mono;

                    for (int i = 0; i < row.blockSize; ++i)
                    {
                        const float voice = synth.sample (48 + b % 24, i % 2 == 0 ? 1.0f : 0.5f);

                        for (int channel = 0; channel < block.getNumChannels(); ++channel)
                            block.setSample (channel, i, voice);
                    }

                    synth.finish (block);
                    // Takes just the first sample of each block, enough to prove below that the
                    // counted code produced sound rather than skipping its work.
                    loudest = std::max (loudest, std::abs (block.getSample (0, 0)));

                    // Placed halfway so that reset is counted too, and so that the controls,
                    // samples and finish that follow it run on a freshly reset synth.
                    if (b == blocks / 2)
                        synth.reset();
                }
            });

        EXPECT_EQ (counts, quenari::testing::RealtimeCounts{});
        EXPECT_GT (loudest, 0.0f);
    }
}

TEST (SynthDeterminism, theSameCallsGiveTheSameSamplesBitForBit)
{
    for (int waveform = 0; waveform < velm::SynthControls::waveformCount; ++waveform)
    {
        SCOPED_TRACE ("waveform " + std::to_string (waveform));
        Controls controls;
        controls.waveform = waveform;
        controls.filterType = waveform % 3;
        Synth first;
        Synth second;
        first.prepare (48000.0, 512);
        second.prepare (48000.0, 512);

        // 200 blocks are 102400 samples, a little over seven notes. Two separate synths are
        // compared, so any state taken from outside an instance, such as a shared noise generator,
        // would show as a difference.
        const std::vector<float> a = play (first, controls, 200);
        const std::vector<float> b = play (second, controls, 200);

        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ (bitsOf (a[i]), bitsOf (b[i])) << "sample " << i;
    }
}

using FloatMember = float Controls::*;

struct FloatArgument
{
    const char* name;
    // The listed fields are inherited, so &Controls::cutoffHz points into velm::SynthControls; it
    // converts implicitly to a pointer to a member of the derived Controls.
    FloatMember argument;
};

TEST (SynthSafety, aNonFiniteControlsArgumentLeavesItsParameterAsItWas)
{
    const FloatArgument arguments[] = {
        {"cutoffHz", &Controls::cutoffHz},       {"resonance", &Controls::resonance},
        {"voiceLevel", &Controls::voiceLevel},   {"reverbMix", &Controls::reverbMix},
        {"roomSize", &Controls::roomSize},       {"damping", &Controls::damping},
        {"outputLevel", &Controls::outputLevel}, {"delayMs", &Controls::delayMs},
        {"feedback", &Controls::feedback},       {"delayMix", &Controls::delayMix},
    };
    const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};

    // Explicit values for filter, cutoff and delay mix, with the mix above 0 so that the delay
    // contributes to the compared output.
    Controls valid;
    valid.filterType = velm::SynthControls::bandpass;
    valid.cutoffHz = 900.0f;
    valid.delayMix = 0.4f;

    for (const auto& row : arguments)
    {
        for (const float bad : nonFinite)
        {
            SCOPED_TRACE (std::string (row.name) + " = " + std::to_string (bad));
            // Only one field is spoiled; the others stay valid, so a difference points at the
            // argument named in the trace.
            Controls broken = valid;
            broken.*row.argument = bad;
            Synth hit;
            Synth spared;
            hit.prepare (48000.0, 512);
            spared.prepare (48000.0, 512);
            // Gives both synths a state to keep: 4 blocks are 2048 samples, about 43 ms, which
            // outlasts the 20 ms glides. The parameter then has to stay at the value from valid.
            play (hit, valid, 4);
            play (spared, valid, 4);

            const std::vector<float> out = play (hit, broken, 40);
            const std::vector<float> expected = play (spared, valid, 40);

            // Checked apart from the bit comparison, which would accept two equal NaNs.
            ASSERT_TRUE (allFinite (out));

            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (bitsOf (out[i]), bitsOf (expected[i])) << "sample " << i;
        }
    }
}

TEST (SynthSafety, aResonanceOfZeroOrBelowIsRaisedToASmallPositiveFloor)
{
    // The last two values are positive but tiny, so a check for zero or below would let them
    // through. The reciprocal of the smallest denormal overflows a float to infinity.
    const float resonances[] = {0.0f, -0.0f, -1.0f, 1.0e-30f, std::numeric_limits<float>::denorm_min()};

    for (const float resonance : resonances)
    {
        for (int filterType = 0; filterType < velm::SynthControls::filterTypeCount; ++filterType)
        {
            SCOPED_TRACE ("resonance " + std::to_string (resonance) + ", filter " +
                          std::to_string (filterType));
            Synth synth;
            synth.prepare (48000.0, 512);
            Controls controls;
            controls.waveform = velm::SynthControls::saw;
            controls.filterType = filterType;
            controls.resonance = resonance;

            const std::vector<float> out = play (synth, controls, 100);

            EXPECT_TRUE (allFinite (out));
            // Reads the target of the glide, not its current value, and expects the floor exactly.
            EXPECT_EQ (synth.getResonance().getTargetValue(), Synth::lowestResonance);
        }
    }
}

struct ReverbRangeCase
{
    const char* name;
    float roomSize;
    float damping;
};

TEST (SynthSafety, roomSizeAndDampingAreHeldToTheReverbsRangeSoThatItCannotDiverge)
{
    // Each row takes one value out of range, above or below, and leaves the other inside it.
    const ReverbRangeCase cases[] = {
        {"room size 5", 5.0f, 0.65f},
        {"room size -3", -3.0f, 0.65f},
        {"damping 3", 0.85f, 3.0f},
        {"damping -3", 0.85f, -3.0f},
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        Synth synth;
        synth.prepare (48000.0, 512);
        Controls controls;
        controls.reverbMix = 1.0f;
        controls.roomSize = row.roomSize;
        controls.damping = row.damping;

        // 600 blocks last 6.4 s, which gives feedback that grows time to run out of the finite
        // range.
        const std::vector<float> out = play (synth, controls, 600);

        EXPECT_TRUE (allFinite (out));
        // Room size 5 must be stored as 1 and -3 as 0, while the value left in range must come
        // back unchanged.
        EXPECT_EQ (synth.getReverbParameters().roomSize, std::clamp (row.roomSize, 0.0f, 1.0f));
        EXPECT_EQ (synth.getReverbParameters().damping, std::clamp (row.damping, 0.0f, 1.0f));
    }
}

TEST (SynthSafety, aNonFiniteLevelLeavesTheEnvelopeWhereItStands)
{
    Synth synth;
    synth.prepare (48000.0, 512);

    // After 0.1 s of a 0.35 s follower the envelope is near 0.25, away from both 0 and 1, so a
    // jump to either would be seen.
    for (int i = 0; i < 4800; ++i)
        synth.sample (60, 1.0f);

    const float envelope = synth.getEnvelope();

    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()})
    {
        EXPECT_TRUE (std::isfinite (synth.sample (60, bad)));
        // Compared exactly and after each bad level in turn, so not even one step of decay may
        // slip in.
        EXPECT_EQ (synth.getEnvelope(), envelope);
    }
}

} // namespace
