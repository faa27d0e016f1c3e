// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

/** A session rendered from its start next to a reference session that is the same but for what the
    test changes in the first. Both play the same voice, and the engine's last step scales each sample
    by its gain after the soft clip, so the ratio of their samples is the ratio of their gains, whatever
    the soft clip makes of the voice. */
struct GainProbe
{
    EngineHarness harness;
    EngineHarness reference;
    // Both vectors grow by the same number of samples per step, so one index means the same moment
    // of both sessions.
    std::vector<float> played;
    std::vector<float> referencePlayed;

    explicit GainProbe (double rate = 48000.0, int blockSize = 512)
        : harness (rate, blockSize)
        , reference (rate, blockSize)
    {
        // Both starts are posted before any block is rendered. Sample 0 of each vector is
        // therefore the first sample of its session, and index / rate is the session time.
        harness.post (MeditationEngine::start);
        reference.post (MeditationEngine::start);
    }

    /** Renders whole blocks until at least seconds have been played, calling beforeBlock first for each. */
    void renderUntil (double seconds, const std::function<void (double blockStart)>& beforeBlock = {})
    {
        // The samples of earlier calls count too, so seconds is measured from the start of the
        // session, not from this call.
        while (static_cast<double> (played.size()) / harness.rate < seconds)
        {
            // What beforeBlock posts is taken by the block rendered next, whose first sample gets
            // the index played.size(). Tests note that size as the first sample their change can
            // affect.
            if (beforeBlock)
                beforeBlock (static_cast<double> (played.size()) / harness.rate);
            const float* left = harness.renderBlock();
            played.insert (played.end(), left, left + harness.blockSize);
            const float* referenceLeft = reference.renderBlock();
            referencePlayed.insert (referencePlayed.end(), referenceLeft,
                                    referenceLeft + reference.blockSize);
        }
    }

    /** Compares the gain of every sample loud enough to measure, relative to the reference's, with
        expectedRatio (sample index). */
    void expectGainRatio (const std::function<double (std::size_t)>& expectedRatio, std::size_t from,
                          std::size_t to, double tolerance = 1e-5) const
    {
        int measured = 0;
        for (std::size_t i = from; i < std::min (to, played.size()); ++i)
        {
            const auto against = static_cast<double> (referencePlayed[i]);
            // Dividing by a sample near zero would magnify float rounding beyond the tolerance,
            // and a silent one would divide by zero.
            if (std::abs (against) < 3e-4)
                continue;
            ++measured;
            ASSERT_NEAR (static_cast<double> (played[i]) / against, expectedRatio (i), tolerance)
                << "at sample " << i;
        }
        // Without this count, a stretch in which the reference is nearly silent would skip every
        // sample and pass without comparing anything.
        EXPECT_GT (measured, 1000) << "too little signal to measure the gain";
    }

    double timeOf (std::size_t sample) const { return static_cast<double> (sample) / harness.rate; }
};

/** An engine whose voice is a steady level of the test's choosing, in every channel, with the delay and
    the reverb off: what comes out is the engine's own shaping of that level, its fades, its volume and
    its soft clip, after the sound's output level. */
struct SteadyInput
{
    MeditationEngine engine;
    double rate;
    int blockSize;
    juce::AudioBuffer<float> block;

    SteadyInput (double sampleRate, int samplesPerBlock, float volume)
        : rate (sampleRate)
        , blockSize (samplesPerBlock)
        , block (2, samplesPerBlock)
    {
        engine.reverb.store (0.0f);
        engine.delay.store (0.0f);
        engine.volume.store (volume);
        engine.prepareToPlay (blockSize, rate);
        // The finishing chain glides from its prepared levels to the sound's over the first 20 ms of the
        // first session; a session started again after that hears the level alone.
        engine.command.store (MeditationEngine::start);
        renderSeconds (0.1, 0.0f);
        // This start is still pending when the constructor returns. The first render() of the test
        // takes it, so the first sample the test sees is sample 0 of a fresh session.
        engine.command.store (MeditationEngine::start);
    }

    /** One block of level through the engine, as process() makes it once the voice has rendered; returns
        the left channel. */
    const float* render (float level)
    {
        // When takeCommand() returns false, nothing is written after this and the block goes out
        // silent instead of repeating the one before.
        block.clear();
        if (engine.takeCommand())
        {
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (block.getWritePointer (channel), level, blockSize);
            engine.finishBlock (block);
        }
        return block.getReadPointer (0);
    }

    std::vector<float> renderSeconds (double seconds, float level)
    {
        // Whole blocks are rendered, so the result can be longer than asked: 0.1 s at 48 kHz is
        // 4800 samples, which takes ten blocks of 512, or 5120 samples.
        std::vector<float> left;
        while (static_cast<double> (left.size()) < seconds * rate)
        {
            const float* samples = render (level);
            left.insert (left.end(), samples, samples + blockSize);
        }
        return left;
    }
};

} // namespace

TEST (SessionStart, theFirstSampleOfASessionIsSilentAndTheStateIsRunning)
{
    EngineHarness harness;
    harness.post (MeditationEngine::start);
    harness.renderBlock();
    // The gain is zero at time 0, so an exact comparison holds here whatever the voice plays.
    EXPECT_EQ (harness.block.getSample (0, 0), 0.0f);
    EXPECT_EQ (harness.block.getSample (1, 0), 0.0f);
    EXPECT_EQ (harness.state(), MeditationEngine::running);
    EXPECT_NEAR (harness.elapsed(), 512.0 / 48000.0, 1e-9);
}

// The parameter is the sample rate. The fade must last five seconds at each rate, not a fixed
// number of samples.
class FadeIn : public testing::TestWithParam<double>
{
};

TEST_P (FadeIn, theGainRisesLinearlyFromSilenceToFullVolumeAtFiveSeconds)
{
    const double rate = GetParam();
    SteadyInput input (rate, 512, session_defaults::volume);
    // Nine seconds cover the five of the fade and four more in which the gain must hold. The level
    // is constant, so the last sample serves as the fully faded value, and dividing by it removes
    // the effect of clip and volume.
    const auto played = input.renderSeconds (9.0, 0.1f);
    const auto fadedIn = static_cast<double> (played.back());
    ASSERT_GT (fadedIn, 0.0);
    for (std::size_t i = 0; i < played.size(); ++i)
    {
        // At 48 kHz sample 120000 lies at 2.5 s and must have half the final value. From sample
        // 240000 on, min() holds the expectation at 1.
        const double linearRiseOverFiveSeconds = std::min (static_cast<double> (i) / rate / 5.0, 1.0);
        ASSERT_NEAR (static_cast<double> (played[i]) / fadedIn, linearRiseOverFiveSeconds, 1e-5)
            << "at sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, FadeIn, testing::Values (44100.0, 48000.0, 96000.0));

/** What the engine plays, once a session has faded in, for each steady level of the voice. */
class SoftClip : public testing::TestWithParam<float>
{
protected:
    // The parameter is the volume. A block of 80 samples at 8 kHz lasts 10 ms, so each level tried
    // moves the session on by only that much.
    SteadyInput input{8000.0, 80, GetParam()};

    // Half a second more than the fade-in, so that the gain is at its full value before the first
    // level is measured. Otherwise a rising gain would look like a property of the clip.
    void SetUp() override { input.renderSeconds (5.5, 0.0f); }

    double shaped (double level)
    {
        // Fills one block with the level and reads its last sample, the one furthest from the jump
        // in level at the start of the block.
        return static_cast<double> (input.render (static_cast<float> (level))[input.blockSize - 1]);
    }

    // At volume 0.25 the ceiling is 0.55 * 0.25 = 0.1375. The product is formed in float and only
    // then widened, as the samples it is compared with are floats too.
    double ceiling() const { return static_cast<double> (fullVolumeCeiling * GetParam()); }
};

TEST_P (SoftClip, risesWithTheVoiceAlikeInBothHalvesUpToACeilingThatTheLoudestReach)
{
    // Starting from 0 also makes the first comparison require that a positive level never comes
    // out negative.
    double previous = 0.0;
    // Steps by a factor, not a difference, so the quiet, bending and flat parts of the curve all
    // get their share of the roughly seventy levels.
    for (double level = 1e-5; level < 1e7; level *= 1.5)
    {
        SCOPED_TRACE (testing::Message() << "at the level " << level);
        const double out = shaped (level);
        EXPECT_LE (out, ceiling());
        EXPECT_GE (out, previous) << "a louder voice never plays more quietly";
        EXPECT_EQ (shaped (-level), -out) << "the clip treats both halves of a wave alike";
        previous = out;
    }

    // At these levels the output must come within a millionth of the ceiling without passing it.
    // Squaring 1e30 gives 1e60, beyond the range of a float, so a curve that overflowed on the way
    // would show here as a wrong or non-finite value.
    for (const double loudest : {1e9, 1e30})
    {
        SCOPED_TRACE (testing::Message() << "at the level " << loudest);
        EXPECT_LE (shaped (loudest), ceiling());
        EXPECT_GE (shaped (loudest), ceiling() * (1.0 - 1e-6));
        EXPECT_GE (shaped (-loudest), -ceiling());
    }
}

TEST_P (SoftClip, isLinearWhenQuietBendsGraduallyAndFlattensWhenLoud)
{
    struct Doubling
    {
        double level;
        double lowestRatio;
        double highestRatio;
    };
    // Each row: what doubling the voice's level does to what is played.
    const Doubling rows[] = {
        {1e-4, 1.998, 2.002}, {1e-3, 1.998, 2.002}, {1e-2, 1.998, 2.002}, // quiet: doubled
        {0.5, 1.01, 1.99},    {1.0, 1.01, 1.99},                          // the knee: neither
        {16.0, 1.0, 1.001},   {1e3, 1.0, 1.001},                          // loud: next to nothing
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "doubling the level " << row.level);
        // The volume scales both values and cancels out, so the same bounds serve every parameter.
        // The two calls may run in either order, which is harmless as long as the output depends
        // on the level alone. For the third row this compares the levels 0.02 and 0.01.
        const double ratio = shaped (2.0 * row.level) / shaped (row.level);
        EXPECT_GE (ratio, row.lowestRatio);
        EXPECT_LE (ratio, row.highestRatio);
    }
}

// The curve must keep its shape at every volume, with only its ceiling scaled. A clip applied
// after the volume would bend at a different voice level for each of these.
INSTANTIATE_TEST_SUITE_P (Volumes, SoftClip, testing::Values (0.25f, 0.5f, 1.0f));

TEST (StopFade, aStopFadesTheGainToSilenceOverThreeSecondsAndEndsIdle)
{
    GainProbe probe;
    const double stopAt = 10.0;
    // Zero stands for "not stopped yet". That works because the stop comes at ten seconds, so its
    // real index cannot be 0.
    std::size_t stopSample = 0;
    // Three seconds for the fade and about one more in which the output must stay silent.
    probe.renderUntil (stopAt + 4.0,
                       [&] (double blockStart)
                       {
                           // Blocks rarely begin exactly at the wanted time. With 512 samples at
                           // 48 kHz, the first block at or after 10 s begins at sample 480256,
                           // about 10.005 s, and the fade is measured from there.
                           if (stopSample == 0 && blockStart >= stopAt)
                           {
                               stopSample = probe.played.size();
                               probe.harness.post (MeditationEngine::stop);
                           }
                       });

    const double dt = 1.0 / probe.harness.rate;
    probe.expectGainRatio (
        [&] (std::size_t i)
        {
            // At stopSample itself the full three seconds remain and the ratio is 1. 72000 samples
            // later 1.5 s remain, giving 0.5.
            const double remaining = 3.0 - static_cast<double> (i - stopSample) * dt;
            return std::clamp (remaining / 3.0, 0.0, 1.0);
        },
        stopSample, probe.played.size());

    EXPECT_EQ (probe.harness.state(), MeditationEngine::idle);
    // 144000 samples at 48 kHz. The loop below starts one sample later still, which leaves room
    // for rounding in a time that is summed sample by sample. From there on the output must be
    // exactly zero, not just quiet.
    const auto fadeSamples = static_cast<std::size_t> (std::ceil (3.0 * probe.harness.rate));
    for (std::size_t i = stopSample + fadeSamples + 1; i < probe.played.size(); ++i)
        ASSERT_EQ (probe.played[i], 0.0f) << "sound after the stop fade at sample " << i;
}

TEST (EndFade, aTimedSessionFadesOverItsLastTwelveSeconds)
{
    // The low rate keeps a full minute of two sessions cheap to render.
    GainProbe probe (16000.0);
    probe.harness.engine.minutes.store (1);
    // Zero means no time limit, so the reference keeps its full gain while the timed session
    // fades.
    probe.reference.engine.minutes.store (0);
    probe.renderUntil (61.0);
    // The fade begins at 48 s, and at 54 s the expected ratio is (60 - 54) / 12 = 0.5. Measuring
    // from 40 s also checks that the gain is untouched for the eight seconds before the fade,
    // where the clamp gives 1.
    probe.expectGainRatio ([&] (std::size_t i)
                           { return std::clamp ((60.0 - probe.timeOf (i)) / 12.0, 0.0, 1.0); },
                           static_cast<std::size_t> (40.0 * 16000.0), probe.played.size());
    EXPECT_EQ (probe.harness.state(), MeditationEngine::complete);
}

TEST (VolumeGlide, aNewVolumeGlidesOverFiftyMillisecondsAndAnEqualTargetDoesNotRestartIt)
{
    GainProbe probe;
    // After the five-second fade-in, so the volume is the only gain still moving.
    const double changeAt = 6.0;
    std::size_t changeSample = 0;
    probe.renderUntil (8.0,
                       [&] (double blockStart)
                       {
                           if (changeSample == 0 && blockStart >= changeAt)
                           {
                               changeSample = probe.played.size();
                               probe.harness.engine.volume.store (0.25f);
                           }
                           else if (changeSample != 0)
                           {
                               // If an equal target restarted the glide, each block would begin a
                               // new one from the volume reached so far. The volume would then
                               // creep towards 0.25 instead of arriving on a straight line.
                               probe.harness.engine.volume.store (
                                   0.25f); // the same target again, every block
                           }
                       });

    // 0.05 s at 48 kHz is 2400 samples, several blocks long, so the repeated stores above do fall
    // inside the glide.
    const double rampSamples = std::floor (0.05 * probe.harness.rate);
    probe.expectGainRatio (
        [&] (std::size_t i)
        {
            // The first sample after the change has already moved by one step, hence the + 1. At
            // step 1200 the volume is 0.375 and the ratio 0.75; from step 2400 on the ratio stays
            // at 0.5.
            const double step = static_cast<double> (i - changeSample) + 1.0;
            const double volume = 0.5 + (0.25 - 0.5) * std::min (step / rampSamples, 1.0);
            return volume / 0.5;
        },
        changeSample, probe.played.size(), 4e-5 /* the glide is a running sum of floats */);
}

TEST (SessionEnd, aTimedSessionBecomesFinishingTwelveSecondsBeforeItsEndAndCompleteAtIt)
{
    const double rate = 8000.0;
    // One sample per block makes the state visible after every sample, so both transitions can be
    // pinned to an exact index.
    EngineHarness harness (rate, 1);
    harness.engine.minutes.store (1);
    harness.post (MeditationEngine::start);

    // Time as the engine keeps it: a running sum of sample periods.
    const double dt = 1.0 / rate;
    double sessionTime = 0.0;
    long long firstFinishing = -1;
    long long sample = 0;
    long long expectedFinishing = -1;
    long long expectedComplete = -1;
    // Finishing is tested on the time before the sample is added and complete on the time after
    // it. Without rounding these would be samples 384000 and 479999, but the summed time can drift
    // off by one, so the indices are found by running the same sum.
    for (double t = 0.0; expectedComplete < 0; ++sample)
    {
        if (expectedFinishing < 0 && 60.0 - t <= 12.0)
            expectedFinishing = sample;
        t += dt;
        if (t >= 60.0)
            expectedComplete = sample;
    }

    for (sample = 0; sample <= expectedComplete; ++sample)
    {
        harness.renderBlock();
        sessionTime += dt;
        if (firstFinishing < 0 && harness.state() == MeditationEngine::finishing)
            firstFinishing = sample;
        // The final sample is left out because the session is expected to complete in it.
        if (sample < expectedComplete)
        {
            ASSERT_NE (harness.state(), MeditationEngine::complete) << "ended early at sample " << sample;
        }
    }
    EXPECT_EQ (firstFinishing, expectedFinishing);
    EXPECT_EQ (harness.state(), MeditationEngine::complete);
    EXPECT_NEAR (harness.elapsed(), sessionTime, 1e-9);

    // One more sample shows that a completed session neither goes back to idle nor makes a sound.
    harness.renderBlock();
    EXPECT_EQ (harness.state(), MeditationEngine::complete) << "complete lasts until the next start";
    EXPECT_EQ (harness.block.getSample (0, 0), 0.0f);
}

TEST (SessionEnd, theBlockInWhichASessionEndsIsSilentAfterTheLastSample)
{
    // Long blocks of 0.1 s, so that a session ending within one leaves many samples after the end
    // to inspect.
    EngineHarness harness (48000.0, 4800);
    harness.engine.minutes.store (1);
    harness.post (MeditationEngine::start);
    while (harness.state() != MeditationEngine::complete)
        harness.renderBlock();

    // 60 s is 600 blocks of 0.1 s: the session ends inside the 600th or at the start of the next.
    const float* left = harness.block.getReadPointer (0);
    const float* right = harness.block.getReadPointer (1);
    // Stays -1 if the whole block is silent. Sound in either channel counts.
    int lastSound = -1;
    for (int i = 0; i < harness.blockSize; ++i)
        if (left[i] != 0.0f || right[i] != 0.0f)
            lastSound = i;
    EXPECT_LT (lastSound, 2) << "samples after the end must be silent";
    EXPECT_GE (harness.elapsed(), 60.0);
    // The time must stop at the sample that ends the session. Counting the rest of the block as
    // well could add up to 0.1 s.
    EXPECT_LT (harness.elapsed(), 60.0 + 2.0 / 48000.0);
}

struct LengthChangeDuringTheEndFade
{
    const char* name;
    int newMinutes;
    // The stop is posted together with the new length, before the next block, so the engine meets
    // both changes at once.
    bool stoppedFirst;
    int stateAfterTheChange;
};

TEST (SessionEnd, aLongerLengthChosenDuringTheEndFadeRunsAtFullGainAgainAndStopStillEndsIt)
{
    const LengthChangeDuringTheEndFade rows[] = {
        {"raised to two minutes", 2, false, MeditationEngine::running},
        {"raised to no time limit", 0, false, MeditationEngine::running},
        {"raised after a stop, whose fade goes on", 0, true, MeditationEngine::finishing},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A block of 400 samples at 16 kHz lasts 25 ms, so 52 s is exactly 2080 blocks and the
        // change lands precisely there.
        GainProbe probe (16000.0, 400);
        auto& engine = probe.harness.engine;
        engine.minutes.store (1);
        probe.reference.engine.minutes.store (0);
        probe.renderUntil (52.0);
        ASSERT_EQ (probe.harness.state(), MeditationEngine::finishing) << "eight seconds before the end";

        if (row.stoppedFirst)
            probe.harness.post (MeditationEngine::stop);
        engine.minutes.store (row.newMinutes);
        const auto changeSample = probe.played.size();
        probe.renderUntil (53.0);
        EXPECT_EQ (probe.harness.state(), row.stateAfterTheChange);

        if (!row.stoppedFirst)
        {
            // At 52 s the end fade has brought the gain down to 8 / 12. The ratio must be 1 from
            // the first changed sample on, so the gain returns at once and does not glide back.
            probe.expectGainRatio ([] (std::size_t) { return 1.0; }, changeSample, probe.played.size());
            // In the third row the stop was already posted at 52 s. Here it is posted at 53 s, so
            // waiting beyond 56 s covers both cases.
            probe.harness.post (MeditationEngine::stop);
        }

        // The stop fade lasts three seconds; one more block is left for the end to fall in.
        probe.renderUntil (53.0 + 3.0 + 0.025 + 0.025);
        // A session that was stopped ends as idle, not as complete, even though it had already
        // entered its end fade.
        EXPECT_EQ (probe.harness.state(), MeditationEngine::idle);
    }
}

TEST (SessionEnd, loweringTheLengthBelowTheTimePlayedEndsTheSessionAtOnce)
{
    EngineHarness harness;
    harness.engine.minutes.store (10);
    harness.post (MeditationEngine::start);
    harness.renderSeconds (61.0);
    ASSERT_EQ (harness.state(), MeditationEngine::running);

    // 61 s have been played, which is already past the new end at 60 s. The next block must go
    // from running straight to complete, with no end fade and no sound.
    harness.engine.minutes.store (1);
    const float* left = harness.renderBlock();
    EXPECT_EQ (harness.state(), MeditationEngine::complete);
    for (int i = 0; i < harness.blockSize; ++i)
        ASSERT_EQ (left[i], 0.0f) << "at sample " << i;
}

TEST (StopFade, aSecondStopDoesNotLengthenTheFade)
{
    EngineHarness once (48000.0, 480);
    EngineHarness twice (48000.0, 480);
    // Both engines get the same treatment up to and including the first stop, so any difference in
    // the block counts comes from the second stop.
    for (auto* harness : {&once, &twice})
    {
        harness->post (MeditationEngine::start);
        harness->renderSeconds (6.0);
        harness->post (MeditationEngine::stop);
    }

    int blocksOnce = 0;
    while (once.state() != MeditationEngine::idle)
    {
        once.renderBlock();
        ++blocksOnce;
    }

    int blocksTwice = 0;
    while (twice.state() != MeditationEngine::idle)
    {
        // Posted before the 101st block of the fade. A fade that started over there would need
        // about 400 blocks instead of 300.
        if (blocksTwice == 100) // one second into the fade
            twice.post (MeditationEngine::stop);
        twice.renderBlock();
        ++blocksTwice;
    }
    EXPECT_NEAR (blocksOnce, 300, 1) << "three seconds of 10 ms blocks";
    EXPECT_EQ (blocksTwice, blocksOnce);
}

TEST (Commands, aStartDuringASessionRestartsItFromSilence)
{
    for (const int stateBeforeRestart : {MeditationEngine::running, MeditationEngine::finishing})
    {
        SCOPED_TRACE (testing::Message() << "restarted from state " << stateBeforeRestart);
        EngineHarness harness;
        harness.post (MeditationEngine::start);
        // Long enough for the fade-in to be over and for the voice, delay and reverb to have
        // sounded, so a leftover tail would be heard after the restart.
        harness.renderSeconds (8.0);
        if (stateBeforeRestart == MeditationEngine::finishing)
        {
            harness.post (MeditationEngine::stop);
            // A posted stop changes the state only when a block takes it.
            harness.renderBlock();
        }
        ASSERT_EQ (harness.state(), stateBeforeRestart);

        harness.post (MeditationEngine::start);
        harness.renderBlock();
        EXPECT_EQ (harness.state(), MeditationEngine::running);
        EXPECT_NEAR (harness.elapsed(), 512.0 / 48000.0, 1e-9);
        EXPECT_EQ (harness.block.getSample (0, 0), 0.0f);

        // World and synth start again from nothing: silence until the first note lands,
        // with no tail of the session before.
        const auto restarted = harness.renderSeconds (3.0);
        // The 38400 samples checked begin one block into the new session, because the block above
        // has already been rendered. Index 0 is thus sample 512 of the session.
        const auto firstNote = static_cast<std::size_t> (0.8 * 48000.0);
        for (std::size_t i = 0; i < firstNote; ++i)
            ASSERT_EQ (restarted[i], 0.0f) << "at sample " << i;
        // Proves that the voice does come back; a restart that left the engine mute would pass the
        // silence check above.
        float loudest = 0.0f;
        for (float sample : restarted)
            loudest = std::max (loudest, std::abs (sample));
        EXPECT_GT (loudest, 0.0f);
    }
}

TEST (Commands, aStopWithoutASessionIsConsumedAndChangesNothing)
{
    for (const bool afterACompleteSession : {false, true})
    {
        SCOPED_TRACE (afterACompleteSession ? "complete" : "idle");
        EngineHarness harness;
        if (afterACompleteSession)
        {
            harness.engine.minutes.store (1);
            harness.post (MeditationEngine::start);
            harness.renderSeconds (61.0);
            ASSERT_EQ (harness.state(), MeditationEngine::complete);
        }
        const int before = harness.state();
        // Compared exactly below: the block that takes the stop must neither advance nor reset the
        // time of a session that is not running.
        const double elapsedBefore = harness.elapsed();

        harness.post (MeditationEngine::stop);
        harness.renderBlock();
        EXPECT_EQ (harness.engine.command.load(), MeditationEngine::none);
        EXPECT_EQ (harness.state(), before);
        EXPECT_EQ (harness.elapsed(), elapsedBefore);

        harness.engine.minutes.store (10);
        harness.post (MeditationEngine::start);
        harness.renderBlock();
        EXPECT_EQ (harness.state(), MeditationEngine::running);
        // Longer than the three-second stop fade. A stop kept for the next session would have
        // brought it to idle by now.
        harness.renderSeconds (4.0);
        EXPECT_EQ (harness.state(), MeditationEngine::running) << "the stop was not remembered";
    }
}

TEST (Commands, unknownCommandsAreConsumedAndIgnored)
{
    EngineHarness harness;
    harness.post (7);
    harness.renderBlock();
    EXPECT_EQ (harness.engine.command.load(), MeditationEngine::none);
    EXPECT_EQ (harness.state(), MeditationEngine::idle);
}

TEST (DeviceRestart, prepareToPlayDuringASessionEndsItAtOnceWithoutAFade)
{
    EngineHarness harness;
    harness.post (MeditationEngine::start);
    harness.renderSeconds (7.0);
    // Without sound before the restart, the silence checked after it would prove nothing.
    ASSERT_GT (harness.block.getMagnitude (0, 0, harness.blockSize), 0.0f);

    harness.engine.prepareToPlay (256, 44100.0);
    EXPECT_EQ (harness.state(), MeditationEngine::idle);
    EXPECT_EQ (harness.elapsed(), 0.0);
    // The harness still holds its old rate and block size, so the new size is passed explicitly
    // and the expected time below uses 44100 directly.
    harness.renderBlock (256);
    EXPECT_EQ (harness.block.getMagnitude (0, 256), 0.0f);

    harness.post (MeditationEngine::start);
    harness.renderBlock (256);
    EXPECT_EQ (harness.state(), MeditationEngine::running);
    EXPECT_NEAR (harness.elapsed(), 256.0 / 44100.0, 1e-9);
}

TEST (DeviceRestart, aCommandPostedBeforeTheDeviceStartsIsTakenByTheFirstBlock)
{
    MeditationEngine engine;
    engine.command.store (MeditationEngine::start);
    engine.prepareToPlay (512, 48000.0);
    // Preparing must reset the session but leave a pending command in place, or a start posted
    // early would be lost.
    EXPECT_EQ (engine.command.load(), MeditationEngine::start);
    juce::AudioBuffer<float> block (2, 512);
    engine.process (block);
    EXPECT_EQ (engine.sessionState.load(), MeditationEngine::running);
}

TEST (Blocks, zeroSampleBlocksStillTakeCommandsAndPublishTheTime)
{
    EngineHarness harness;
    harness.post (MeditationEngine::start);
    // Zero is a real empty block here; only a negative size makes the harness use its default.
    harness.renderBlock (0);
    EXPECT_EQ (harness.state(), MeditationEngine::running);
    EXPECT_EQ (harness.elapsed(), 0.0);

    harness.renderSeconds (1.0);
    harness.post (MeditationEngine::stop);
    harness.renderBlock (0);
    EXPECT_EQ (harness.state(), MeditationEngine::finishing);
    // One second takes 94 whole blocks of 512, which is about 1.003 s. The empty block must
    // publish that time without adding to it.
    EXPECT_GT (harness.elapsed(), 1.0);
}

TEST (Blocks, aBufferWithNoChannelsStillAdvancesTheSession)
{
    EngineHarness harness (48000.0, 480, 0);
    harness.post (MeditationEngine::start);
    for (int i = 0; i < 100; ++i)
        harness.renderBlock();
    // 100 blocks of 480 samples are exactly one second. Time is counted in samples of the block,
    // so it advances even when there is no channel to write to.
    EXPECT_NEAR (harness.elapsed(), 1.0, 1e-9);
    EXPECT_EQ (harness.state(), MeditationEngine::running);
}

TEST (Blocks, everyChannelCarriesTheSameVoiceAndOnlyTheFirstTwoAreFinishedIntoStereo)
{
    EngineHarness harness (48000.0, 512, 4);
    harness.post (MeditationEngine::start);
    harness.renderSeconds (8.0);

    const auto* left = harness.block.getReadPointer (0);
    const auto* right = harness.block.getReadPointer (1);
    const auto* third = harness.block.getReadPointer (2);
    const auto* fourth = harness.block.getReadPointer (3);
    bool stereoDiffers = false;
    for (int i = 0; i < harness.blockSize; ++i)
    {
        ASSERT_EQ (third[i], fourth[i]) << "at sample " << i;
        // One differing sample is enough. The first two channels may still agree on many others.
        stereoDiffers = stereoDiffers || left[i] != right[i];
    }
    EXPECT_TRUE (stereoDiffers) << "the ping-pong delay and reverb spread the voice";
    EXPECT_GT (harness.block.getMagnitude (2, 0, harness.blockSize), 0.0f);
}

TEST (Blocks, getNextAudioBlockRendersOnlyTheRequestedRegion)
{
    MeditationEngine engine;
    engine.prepareToPlay (512, 48000.0);
    engine.command.store (MeditationEngine::start);

    juce::AudioBuffer<float> device (2, 1024);
    device.clear();
    device.setSample (0, 0, 0.75f);
    device.setSample (1, 1023, -0.75f);
    // The region covers samples 100 to 611. The two markers lie outside it, one before it in the
    // left channel and one after it in the right, so an engine that cleared or filled the whole
    // buffer would erase them.
    const juce::AudioSourceChannelInfo info (&device, 100, 512);
    engine.getNextAudioBlock (info);

    EXPECT_EQ (device.getSample (0, 0), 0.75f);
    EXPECT_EQ (device.getSample (1, 1023), -0.75f);
    EXPECT_EQ (engine.sessionState.load(), MeditationEngine::running);
    EXPECT_NEAR (engine.elapsedSeconds.load(), 512.0 / 48000.0, 1e-9);
}

TEST (Sounds, aChangeOfSoundRestartsTheWorldButNotTheSession)
{
    EngineHarness harness;
    harness.post (MeditationEngine::start);
    harness.renderSeconds (6.0);
    const double before = harness.elapsed();
    harness.engine.sound.store (2);
    harness.renderBlock();
    EXPECT_EQ (harness.state(), MeditationEngine::running);
    // The time goes on from where it was. A restarted session would show only the length of this
    // one block.
    EXPECT_NEAR (harness.elapsed(), before + 512.0 / 48000.0, 1e-9);
}

TEST (Determinism, theSameScriptGivesTheSameSamplesBitForBit)
{
    auto script = []
    {
        // Each run builds its own engine, so nothing carries over from the first to the second.
        // Blocks of 333 samples do not divide five seconds evenly, yet the changes below fall on
        // the same block boundary in both runs.
        EngineHarness harness (44100.0, 333);
        harness.engine.sound.store (1);
        harness.post (MeditationEngine::start);
        std::vector<float> all = harness.renderSeconds (5.0);
        harness.engine.reverb.store (0.9f);
        harness.engine.delay.store (0.5f);
        harness.engine.sound.store (2);
        const auto later = harness.renderSeconds (5.0);
        all.insert (all.end(), later.begin(), later.end());
        return all;
    };
    // Compares length and every sample without tolerance. A NaN is unequal to itself, so it would
    // fail this too.
    EXPECT_EQ (script(), script());
}
