// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeOutputDevice.h"
#include "RealtimeGuard.h"
#include "audio/FadingPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using quenari::testing::RealtimeCounts;
using quenari::testing::RealtimeGuard;

namespace
{

// Every sample 0.5, or a slow sine: with a steady source the output is the fade's envelope itself.
class TestSource : public juce::AudioSource
{
public:
    explicit TestSource (bool steady)
        : isSteady (steady)
    {
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i)
        {
            const auto value = isSteady ? 0.5f : 0.3f * static_cast<float> (std::sin (0.01 * phase));
            for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
                info.buffer->setSample (channel, info.startSample + i, value);
            // Once per sample frame, not per channel, so both channels get the same value and the
            // sine runs on smoothly across blocks.
            phase += 1.0;
        }
    }

private:
    bool isSteady;
    double phase = 0.0;
};

// A player on a started fake device with a source of its own, played block by block.
struct PlayedSource
{
    FakeSoundServer server;
    FakeOutputDevice device{server};
    TestSource source;
    std::array<std::vector<float>, 2> channels{std::vector<float> (FakeSoundServer::blockSize),
                                               std::vector<float> (FakeSoundServer::blockSize)};

    juce::AudioSourcePlayer& fedPlayer;

    explicit PlayedSource (juce::AudioSourcePlayer& playerToFeed, bool steady = true)
        : source (steady)
        , fedPlayer (playerToFeed)
    {
        // Source first, then the start: audioDeviceAboutToStart reads the rate and block size from
        // the device and prepares the source with them. The device itself is neither opened nor
        // started, so server.callback stays null and blocks come from the test's direct calls.
        fedPlayer.setSource (&source);
        fedPlayer.audioDeviceAboutToStart (&device);
    }

    // The player outlives the source, and lets go of a source as it is destroyed.
    ~PlayedSource() { fedPlayer.setSource (nullptr); }

    PlayedSource (const PlayedSource&) = delete;
    PlayedSource& operator= (const PlayedSource&) = delete;

    /** One block through the player; the left channel's samples. */
    std::vector<float> play (juce::AudioIODeviceCallback& player)
    {
        float* outputs[] = {channels[0].data(), channels[1].data()};
        player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, FakeSoundServer::blockSize, {});
        EXPECT_EQ (channels[0], channels[1]);
        return channels[0];
    }
};

// Ten milliseconds at 44100 Hz are 441 samples: with blocks of 256, the fade ends 185 samples into
// the second block.
const int fadeLength =
    static_cast<int> (std::lround (FadingPlayer::fadeSeconds * FakeSoundServer::sampleRate));

} // namespace

TEST (FadingPlayer, untilItFadesOutItPlaysExactlyWhatAPlainPlayerPlays)
{
    juce::AudioSourcePlayer plain;
    FadingPlayer fading;
    // Two sources, because a source keeps its own phase and a shared one would give the players
    // different stretches of the sine. The sine also shows a shifted or repeated sample, which a
    // steady level would hide.
    PlayedSource throughPlain (plain, false);
    PlayedSource throughFading (fading, false);

    for (int block = 0; block < 50; ++block)
        ASSERT_EQ (throughFading.play (fading), throughPlain.play (plain)) << "block " << block;
    EXPECT_EQ (fading.blocksSinceFadeOut(), 0);
}

TEST (FadingPlayer, aFadeOutFallsLinearlyToSilenceOverTenMillisecondsAcrossBlocksAndStaysSilent)
{
    ASSERT_GT (fadeLength, FakeSoundServer::blockSize) << "the fade must span blocks here";
    FadingPlayer player;
    PlayedSource played (player);
    played.play (player);

    player.fadeOut();
    std::vector<float> output;
    for (int block = 0; block < 6; ++block)
    {
        const auto samples = played.play (player);
        output.insert (output.end(), samples.begin(), samples.end());
    }

    EXPECT_FLOAT_EQ (output[0], 0.5f) << "the fade starts from the sound as it was";
    // 441 / 2 gives sample 220, where the line stands at 0.5 * (1 - 220 / 441), about 0.2506.
    EXPECT_NEAR (output[static_cast<std::size_t> (fadeLength / 2)], 0.25f, 0.002f);
    // A straight line down from 0.5 to nothing over fadeLength samples.
    const auto step = 0.5f / static_cast<float> (fadeLength);
    for (std::size_t i = 1; i < output.size(); ++i)
    {
        ASSERT_LE (output[i], output[i - 1]) << "sample " << i;
        // output[0] is still the full 0.5 and output[441] the first zero, so 441 drops of about
        // 0.00113 lie between them. From i = 442 on, the expected drop is zero.
        ASSERT_NEAR (output[i - 1] - output[i], i <= static_cast<std::size_t> (fadeLength) ? step : 0.0f,
                     1.0e-6f)
            << "sample " << i;
    }
    // Exactly zero, not merely near it: the tolerance above would let a faint residue through.
    for (std::size_t i = static_cast<std::size_t> (fadeLength); i < output.size(); ++i)
        ASSERT_EQ (output[i], 0.0f) << "sample " << i;
    EXPECT_EQ (player.blocksSinceFadeOut(), 6);
}

TEST (FadingPlayer, fadingTakesNoLockAndNoAllocationBeyondWhatJucesOwnPlayerTakes)
{
    juce::AudioSourcePlayer plain;
    FadingPlayer fading;
    PlayedSource throughPlain (plain);
    PlayedSource throughFading (fading);
    // Fading before the first counted block, so the ten blocks cover both the ramp, in the first
    // two, and the silence after it.
    fading.fadeOut();

    const auto playTenBlocks = [] (PlayedSource& played, juce::AudioIODeviceCallback& player)
    {
        return RealtimeGuard::countDuring (
            [&]
            {
                for (int block = 0; block < 10; ++block)
                {
                    // Calls the callback directly, because play() returns a copy of the channel
                    // and that allocation would be counted.
                    float* outputs[] = {played.channels[0].data(), played.channels[1].data()};
                    player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2,
                                                             FakeSoundServer::blockSize, {});
                }
            });
    };

    const RealtimeCounts plainCounts = playTenBlocks (throughPlain, plain);
    // Compared with the plain player, not with zero, because JUCE's own player takes a lock in its
    // callback. The check after this one then rules out allocations for both.
    EXPECT_EQ (playTenBlocks (throughFading, fading), plainCounts);
    EXPECT_EQ (plainCounts.allocations, 0);
}

TEST (FadingPlayer, waitingForTheFadeEndsOnlyOnceTheDeviceHasAskedForEveryBlockQueuedAheadOfTheFade)
{
    FakeSoundServer server;
    FakeOutputDevice device (server);
    FadingPlayer player;
    TestSource source (true);
    player.setSource (&source);
    ASSERT_TRUE (device.open (0, 3, FakeSoundServer::sampleRate, FakeSoundServer::blockSize).isEmpty());
    device.start (&player);
    player.fadeOut();

    std::atomic<bool> stopped{false};
    std::thread audioThread (
        [&]
        {
            while (!stopped.load())
            {
                server.deliverBlock();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    // The deadline is ten minutes away, far longer than the blocks need, so the wait should end by
    // the block count and not by the clock.
    player.waitUntilFadePlayed (device, juce::Time::getMillisecondCounterHiRes() + 600'000.0);
    // The audio thread is still delivering, so the count may have moved on since the wait ended:
    // hence "at least" in the check below.
    const auto blocksWhenDone = player.blocksSinceFadeOut();
    stopped.store (true);
    // Joined before the device stops, because stop() clears the server's callback pointer, which
    // deliverBlock() reads without a lock.
    audioThread.join();
    device.stop();

    EXPECT_GE (blocksWhenDone, FadingPlayer::blocksUntilPlayed (device));
    // The source is declared after the player and so destroyed before it; the player has to let go
    // of it here.
    player.setSource (nullptr);
}
