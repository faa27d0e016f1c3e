// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynthTestSupport.h"
#include "synth/Synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

using synth_test::Controls;
using synth_test::finishSignal;
using synth_test::Stereo;
using velm::Synth;

/** A synth at 48 kHz whose finishing chain has settled on the given controls: every glide, including
    the 50 ms one of the delay time, has run out on silence. */
class FinishingChain : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    /** 200 ms at 48 kHz. */
    static constexpr std::size_t delaySamples = 9600;

    // GoogleTest builds a new fixture for each test, but several tests settle this synth more than
    // once and rely on that to start it afresh.
    Synth synth;

    // Prepares first and sets the controls after, then runs 2880 samples of silence, more than the
    // 2400 that the delay time's glide takes. Tests that compare two runs on one synth need
    // prepare to clear the echoes and the reverb tail of the run before.
    static void settle (Synth& chain, const Controls& controls)
    {
        chain.prepare (rate, 512);
        controls.applyTo (chain);
        finishSignal (chain, std::vector<float> (static_cast<std::size_t> (0.06 * rate), 0.0f));
    }

    void settle (const Controls& controls) { settle (synth, controls); }

    /** Echo controls: 200 ms, no reverb, unit output level. */
    static Controls echoes (float feedback, float delayMix)
    {
        // Fields not set here keep the defaults of Controls.
        Controls controls;
        controls.delayMs = 200.0f;
        controls.feedback = feedback;
        controls.delayMix = delayMix;
        controls.reverbMix = 0.0f;
        controls.outputLevel = 1.0f;
        return controls;
    }

    // The length must be at least 1, since the first sample is written without a check.
    static std::vector<float> impulse (float height, std::size_t length)
    {
        std::vector<float> signal (length, 0.0f);
        signal[0] = height;
        return signal;
    }
};

TEST_F (FinishingChain, withBothMixesAtZeroTheOutputIsTheOutputLevelTimesTheVoiceOnBothSides)
{
    Controls dry;
    dry.delayMix = 0.0f;
    dry.reverbMix = 0.0f;
    dry.outputLevel = 0.8f;
    const std::uint32_t seed = 7u;
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> amplitude (-1.0f, 1.0f);
    std::vector<float> voice (5000);

    for (auto& value : voice)
        value = amplitude (random);

    // The same voice runs through one and two channels, with the chain settled anew before each.
    // Exact equality holds only if the delay and the reverb add nothing at all at a mix of zero.
    for (const int channels : {1, 2})
    {
        SCOPED_TRACE (std::to_string (channels) + " channels, seed " + std::to_string (seed));
        settle (dry);
        const Stereo out = finishSignal (synth, voice, channels);

        for (std::size_t i = 0; i < voice.size(); ++i)
        {
            ASSERT_EQ (out.left[i], 0.8f * voice[i]) << "sample " << i;
            ASSERT_EQ (out.right[i], 0.8f * voice[i]) << "sample " << i;
        }
    }
}

TEST_F (FinishingChain, channelsAfterTheSecondKeepWhatTheCallerWrote)
{
    settle (Controls{});
    // One channel more than the chain's two sides; the third holds 0.25 and must come back
    // unchanged.
    juce::AudioBuffer<float> block (3, 64);

    for (int i = 0; i < 64; ++i)
        for (int channel = 0; channel < 3; ++channel)
            block.setSample (channel, i, 0.25f);

    synth.finish (block);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (block.getSample (2, i), 0.25f) << "sample " << i;
}

TEST_F (FinishingChain, withFeedbackZeroAnImpulseReturnsOnceOnTheLeftOnlyTheDelayTimeLater)
{
    settle (echoes (0.0f, 1.0f));
    // Four delay times leave room for repeats at samples 19200 and 28800, which feedback zero must
    // keep away.
    const Stereo out = finishSignal (synth, impulse (0.5f, 4 * delaySamples));
    const auto echo = delaySamples;

    // The expected echo is tanh (0.5), about 0.462, and not 0.5, because the signal is saturated
    // on its way through the delay line.
    EXPECT_NEAR (out.left[echo], std::tanh (0.5), 1.0e-3);

    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        // Only samples 9599 to 9601 may carry the echo, one to spare on either side in case the
        // delay is not quite a whole number. Sample 0 is checked as well, so a delay mix of 1 must
        // remove the dry impulse.
        if (i + 1 < echo || i > echo + 1)
        {
            ASSERT_LT (std::abs (out.left[i]), 1.0e-6f) << "left, sample " << i;
        }

        ASSERT_EQ (out.right[i], 0.0f) << "right, sample " << i;
    }
}

TEST_F (FinishingChain, withFeedbackOneHalfTheEchoesAlternateLeftRightLeftAtOneHalfAndAQuarter)
{
    // So small that tanh is practically linear: it takes off only about a third of a millionth of
    // the height, far below the tolerance of a thousandth. The echoes can then be expected as
    // plain products.
    constexpr float height = 1.0e-3f;
    constexpr float mix = 0.5f;
    settle (echoes (0.5f, mix));
    const Stereo out = finishSignal (synth, impulse (height, 5 * delaySamples));
    const auto d = delaySamples;

    struct Tap
    {
        std::size_t at;
        float left;
        float right;
    };

    // Each pass through a line halves the echo and changes its side: 5e-4 on the left, 2.5e-4 on
    // the right, 1.25e-4 on the left and 6.25e-5 on the right. The signal is five delays long so
    // that the fourth echo still falls inside it.
    const Tap taps[] = {
        {d, mix * height, 0.0f},
        {2 * d, 0.0f, mix * 0.5f * height},
        {3 * d, mix * 0.25f * height, 0.0f},
        {4 * d, 0.0f, mix * 0.125f * height},
    };

    for (const auto& tap : taps)
    {
        SCOPED_TRACE ("sample " + std::to_string (tap.at));
        EXPECT_NEAR (out.left[tap.at], tap.left, 1.0e-3 * mix * height);
        EXPECT_NEAR (out.right[tap.at], tap.right, 1.0e-3 * mix * height);
    }
}

TEST_F (FinishingChain, aOneChannelBlockCarriesTheAverageOfTheTwoSides)
{
    Controls wide = echoes (0.5f, 0.5f);
    wide.reverbMix = 0.5f;
    wide.outputLevel = 0.8f;
    const std::vector<float> voice = impulse (0.5f, 3 * delaySamples);

    settle (wide);
    const Stereo stereo = finishSignal (synth, voice, 2);
    // Settled again so that both runs start from the same state; echoes left over from the stereo
    // run would otherwise enter the mono one.
    settle (wide);
    const Stereo mono = finishSignal (synth, voice, 1);

    double sideDifference = 0.0;

    for (std::size_t i = 0; i < voice.size(); ++i)
    {
        ASSERT_EQ (mono.left[i], (stereo.left[i] + stereo.right[i]) * 0.5f) << "sample " << i;
        sideDifference =
            std::max (sideDifference, static_cast<double> (std::abs (stereo.left[i] - stereo.right[i])));
    }

    // Were both sides equal, their average would be either side and the comparison above would
    // prove little.
    EXPECT_GT (sideDifference, 0.01);
}

struct LineLengthCase
{
    double rate;
    std::size_t length;
};

TEST (SynthDelayLines, eachDelayLineHolds2Point1SecondsAndTwoGuardSamples)
{
    // For example, 2.1 x 44100 is 92610, and the two guard samples make 92612.
    const LineLengthCase cases[] = {{44100.0, 92612}, {48000.0, 100802}, {96000.0, 201602}};

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.rate);
        Synth synth;
        synth.prepare (row.rate, 512);
        EXPECT_EQ (synth.getDelayLineLength(), row.length);
    }
}

TEST (SynthDelayLines, aFractionalDelayInterpolatesAcrossTheWrapFromTheLastIndexToTheFirst)
{
    constexpr double rate = 44100.0;
    Synth synth;
    synth.prepare (rate, 512);
    Controls fractional;
    fractional.delayMs = 100.3f;
    fractional.feedback = 0.0f;
    fractional.delayMix = 1.0f;
    fractional.reverbMix = 0.0f;
    fractional.outputLevel = 1.0f;
    fractional.applyTo (synth);

    // The delay time is held in samples: 100.3 ms at 44100 Hz is about 4423.23, so f is about
    // 0.77. The two assertions make sure that the delay really falls between samples, since a
    // whole number would not test the interpolation.
    const double d = synth.getDelayTime().getTargetValue();
    const double f = std::ceil (d) - d;
    ASSERT_GT (f, 0.01);
    ASSERT_LT (f, 0.99);

    // The line's last index and its first receive the two values; the read position passes from one
    // to the other d samples after the wrap.
    const std::size_t length = synth.getDelayLineLength();
    // The chain is not settled here, so that the first voice sample goes to index 0 of the line
    // and the sample numbered length wraps back to it. The glide of the delay time ends long
    // before the wrap.
    const auto wrapReached = length + static_cast<std::size_t> (std::ceil (d));
    std::vector<float> voice (wrapReached + 4, 0.0f);
    voice[length - 1] = 0.3f;
    voice[length] = -0.7f;
    const Stereo out = finishSignal (synth, voice);

    const double last = std::tanh (0.3);
    const double first = std::tanh (-0.7);
    // The read positions are length - 1.23, length - 0.23 and length + 0.77. The first lies 0.77
    // of the way from a zero to the last index, the second 0.77 of the way from the last index to
    // the first, and the third 0.77 of the way from the first to a zero.
    EXPECT_NEAR (out.left[wrapReached - 2], last * f, 1.0e-6);
    EXPECT_NEAR (out.left[wrapReached - 1], last * (1.0 - f) + first * f, 1.0e-6);
    EXPECT_NEAR (out.left[wrapReached], first * (1.0 - f), 1.0e-6);
}

TEST (SynthDelayLines, aNewDelayTimeGlidesOverFiftyMilliseconds)
{
    constexpr double rate = 48000.0;
    Synth synth;
    synth.prepare (rate, 512);
    Controls controls;
    controls.delayMs = 1100.0f;
    controls.applyTo (synth);
    const int glide = static_cast<int> (std::floor (0.05 * rate));

    // One sample short of the glide's 2400, the delay time must be near its target of 52800
    // samples but not there yet; a glide that is too short fails the second check. The single
    // sample after it must complete the glide.
    finishSignal (synth, std::vector<float> (static_cast<std::size_t> (glide - 1), 0.0f));
    EXPECT_LT (std::abs (synth.getDelayTime().getCurrentValue() - 1100.0f * 48.0f), 100.0f);
    EXPECT_GT (std::abs (synth.getDelayTime().getCurrentValue() - 1100.0f * 48.0f), 1.0f);

    finishSignal (synth, std::vector<float> (1, 0.0f));
    EXPECT_NEAR (synth.getDelayTime().getCurrentValue(), 1100.0f * 48.0f, 0.5f);
}

TEST_F (FinishingChain, theReverbAddsOnlyItsTailAndNoDrySignalOfItsOwn)
{
    Controls reverbOnly;
    reverbOnly.delayMix = 0.0f;
    reverbOnly.reverbMix = 1.0f;
    reverbOnly.outputLevel = 1.0f;
    settle (reverbOnly);
    const Stereo out = finishSignal (synth, impulse (0.5f, static_cast<std::size_t> (rate)));

    // The shortest comb of the reverb delays by about 25 ms; until then a wet-only reverb is silent.
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ (out.left[i], 0.0f) << "sample " << i;

    float tail = 0.0f;

    for (std::size_t i = 1000; i < out.left.size(); ++i)
        tail = std::max (tail, std::abs (out.left[i]));

    EXPECT_GT (tail, 1.0e-3f);
}

TEST_F (FinishingChain, aBlockWithoutSamplesChangesNothing)
{
    const Controls controls = echoes (0.5f, 0.5f);
    const std::vector<float> voice = impulse (0.5f, 2048);
    Synth untouched;
    // Both synths take the same path except for the empty block, so a difference afterwards can
    // come only from it.
    settle (untouched, controls);
    settle (controls);

    const Stereo before = finishSignal (synth, voice);
    const Stereo expectedBefore = finishSignal (untouched, voice);
    juce::AudioBuffer<float> empty (2, 0);
    synth.finish (empty);
    // The silence is long enough for the impulse's first three echoes to come out, so a line that
    // moved on during the empty block would show them shifted.
    const Stereo after = finishSignal (synth, std::vector<float> (3 * delaySamples, 0.0f));
    const Stereo expectedAfter = finishSignal (untouched, std::vector<float> (3 * delaySamples, 0.0f));

    ASSERT_EQ (before.left, expectedBefore.left);
    EXPECT_EQ (after.left, expectedAfter.left);
    EXPECT_EQ (after.right, expectedAfter.right);
}

TEST_F (FinishingChain, aBlockWithoutChannelsRunsTheChainOnSilence)
{
    const Controls controls = echoes (0.5f, 0.5f);
    settle (controls);
    finishSignal (synth, impulse (0.5f, 1000));
    // With no channel to write to, the chain must still move on by 3000 samples, or the echoes
    // that follow would come too late.
    juce::AudioBuffer<float> noChannels (0, 3000);
    synth.finish (noChannels);
    const Stereo after = finishSignal (synth, std::vector<float> (3 * delaySamples, 0.0f));

    Synth silent;
    settle (silent, controls);
    // The same 4000 samples in one piece: the impulse and its 999 zeros, then 3000 zeros in place
    // of the block without channels.
    std::vector<float> sameStretch (4000, 0.0f);
    sameStretch[0] = 0.5f;
    finishSignal (silent, sameStretch);
    const Stereo expected = finishSignal (silent, std::vector<float> (3 * delaySamples, 0.0f));

    EXPECT_EQ (after.left, expected.left);
    EXPECT_EQ (after.right, expected.right);
}

TEST_F (FinishingChain, theSamplesAreTheSameWhateverTheBlockSizeEvenBeyondThePreparedOne)
{
    Controls controls;
    controls.delayMix = 0.5f;
    controls.reverbMix = 0.6f;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> amplitude (-1.0f, 1.0f);
    std::vector<float> voice (20000);
    for (auto& value : voice)
        value = amplitude (random);

    Synth sampleBySample;
    settle (sampleBySample, controls);
    // The reference run goes through finish one sample at a time, the smallest block there is.
    const Stereo expected = finishSignal (sampleBySample, voice, 2, 1);

    // The synth is prepared for blocks of 512; a device may still hand it a longer one.
    for (const int blockSize : {37, 255, 256, 257, 512, 1500, 8192})
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        // Restarts the chain for each block size, so that the runs share the reference's starting
        // state.
        settle (controls);
        const Stereo out = finishSignal (synth, voice, 2, blockSize);

        for (std::size_t i = 0; i < voice.size(); ++i)
        {
            ASSERT_EQ (synth_test::bitsOf (out.left[i]), synth_test::bitsOf (expected.left[i]))
                << "sample " << i;
            ASSERT_EQ (synth_test::bitsOf (out.right[i]), synth_test::bitsOf (expected.right[i]))
                << "sample " << i;
        }
    }
}

} // namespace
