// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/AudioOutput.h"

#include "FakeOutputDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <utility>

namespace
{

/** A source that plays a steady level and tells what its player asked of it. */
struct SteadySource : juce::AudioSource
{
    static constexpr float level = 0.5f;
    int preparations = 0;
    int releases = 0;
    int blocks = 0;

    void prepareToPlay (int, double) override { ++preparations; }
    void releaseResources() override { ++releases; }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        ++blocks;
        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (info.buffer->getWritePointer (channel, info.startSample),
                                               level, info.numSamples);
    }
};

/** An output on the fake sound server, with a clock the test moves by hand in the view's 50 ms ticks.
    No real sound server is reachable, so the default output opens on nothing and the fake output is
    chosen as the user would choose it. */
class AudioOutputTest : public ::testing::Test
{
protected:
    FakeSoundServer server;
    SteadySource source;
    std::optional<std::pair<int, double>> stalledDevice;
    std::optional<AudioOutput> output{std::in_place, source,
                                      [this] (int size, double rate) { recordStall (size, rate); }};
    double now = 100000.0;

    AudioOutputTest()
    {
        output->deviceManager().addAudioDeviceType (std::make_unique<FakeOutputType> (server));
        output->deviceManager().setCurrentAudioDeviceType ("Fake", true);
    }

    // The output's device works on the server, so the output goes first.
    ~AudioOutputTest() override { output.reset(); }

    void recordStall (int blockSize, double sampleRate) { stalledDevice.emplace (blockSize, sampleRate); }

    bool hasDevice() { return output->deviceManager().getCurrentAudioDevice() != nullptr; }

    /** Runs the view's ticks for milliseconds, delivering a block at each unless the device is to
        stall. */
    void run (double milliseconds, bool needed, bool deliver = true)
    {
        for (double elapsed = 0.0; elapsed < milliseconds; elapsed += 50.0)
        {
            now += 50.0;
            if (deliver)
                server.deliverBlock();
            output->check (needed, now);
        }
    }

    /** The level of the first sample of the next block the device takes. */
    float nextLevel()
    {
        std::array<float, FakeSoundServer::blockSize> left{}, right{};
        float* outputs[] = {left.data(), right.data()};
        if (server.callback != nullptr)
            server.callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2,
                                                               FakeSoundServer::blockSize, {});
        return left.back();
    }
};

TEST_F (AudioOutputTest, aParkedOutputReopenedPlaysTheSourceAgainFromAFreshStart)
{
    ASSERT_TRUE (hasDevice());
    EXPECT_FLOAT_EQ (nextLevel(), SteadySource::level);
    const auto preparedAtOpen = source.preparations;

    run (OutputParking::graceMs + 100.0, false);
    ASSERT_TRUE (output->isParked());
    EXPECT_FALSE (hasDevice());
    EXPECT_TRUE (output->hasOutput()) << "a parked device is still the output";

    ASSERT_TRUE (output->reopen());
    EXPECT_FALSE (output->isParked());
    EXPECT_EQ (source.preparations, preparedAtOpen + 1) << "the device start prepares the source";
    const auto blocksBefore = source.blocks;
    EXPECT_FLOAT_EQ (nextLevel(), SteadySource::level);
    EXPECT_EQ (source.blocks, blocksBefore + 1);
}

TEST_F (AudioOutputTest, aDeviceThatStopsCallingBackIsClosedAndTheSourcesOwnerToldItsBlockSizeAndRate)
{
    run (200.0, true);
    ASSERT_FALSE (stalledDevice.has_value());

    run (DeviceWatchdog::stallMs + 100.0, true, false);
    EXPECT_FALSE (hasDevice());
    ASSERT_TRUE (stalledDevice.has_value());
    EXPECT_EQ (stalledDevice->first, FakeSoundServer::blockSize);
    EXPECT_EQ (stalledDevice->second, FakeSoundServer::sampleRate);
}

TEST_F (AudioOutputTest, aFadeSilencesTheOutputForGood)
{
    ASSERT_FLOAT_EQ (nextLevel(), SteadySource::level);
    output->fadeOut();
    // The fade takes ten milliseconds, less than two blocks.
    EXPECT_GT (nextLevel(), 0.0f);
    EXPECT_EQ (nextLevel(), 0.0f);
    EXPECT_EQ (nextLevel(), 0.0f);
}

TEST_F (AudioOutputTest, withoutADeviceAFadeIsNotBegunAndOneOpenLaterPlaysOnUnfaded)
{
    output->deviceManager().closeAudioDevice();
    output->fadeOut();

    output->deviceManager().restartLastAudioDevice();
    ASSERT_TRUE (hasDevice());
    nextLevel();
    nextLevel();
    EXPECT_FLOAT_EQ (nextLevel(), SteadySource::level);

    const auto closedAt = juce::Time::getMillisecondCounterHiRes();
    output.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closedAt, AudioOutput::longestFadeMs)
        << "no fade to wait for";
}

TEST_F (AudioOutputTest, closingWaitsForAFadeTheDeviceDoesNotPlayUntilTheDeadline)
{
    ASSERT_TRUE (hasDevice());
    output->fadeOut();
    const auto fadedAt = juce::Time::getMillisecondCounterHiRes();

    output.reset();

    const auto waited = juce::Time::getMillisecondCounterHiRes() - fadedAt;
    EXPECT_GE (waited, AudioOutput::longestFadeMs - 1.0);
    EXPECT_LT (waited, AudioOutput::longestFadeMs + 5000.0);
}

} // namespace
