// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MeditationEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>
#include <utility>

namespace
{

unsigned testSeed()
{
    // A set variable fixes the seed. strtoul turns text without a leading number into 0, so such a
    // value gives seed 0, not a random one.
    if (const char* fromEnvironment = std::getenv ("QUENARI_TEST_SEED"))
        return static_cast<unsigned> (std::strtoul (fromEnvironment, nullptr, 10));
    return std::random_device{}();
}

bool legalTransition (int from, int to)
{
    // Each pair holds the states before and after one whole block. A pair absent here, such as {0,
    // 2}, counts as illegal, and staying in a state is legal for all four.
    static const std::set<std::pair<int, int>> legal{
        {0, 0}, {0, 1}, {1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 0}, {2, 1}, {2, 3}, {3, 3}, {3, 1},
    };
    return legal.count ({from, to}) == 1;
}

} // namespace

TEST (EngineThreads, commandsAndValuesPostedFromAnotherThreadAreEachTakenOnceAndKeepTheStatesLegal)
{
    const unsigned seed = testSeed();
    SCOPED_TRACE (testing::Message() << "seed " << seed << " (set QUENARI_TEST_SEED to repeat)");

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int mostBlocks = 1 << 22; // a guard against a hang, far beyond what the posts need
    constexpr int commandsToPost = 60;

    MeditationEngine engine;
    engine.prepareToPlay (blockSize, rate);

    // Lets the posting thread leave its waits if the render loop gives up at mostBlocks.
    std::atomic<bool> rendering{true};
    std::atomic<bool> posting{true};
    std::atomic<int> startsPosted{0};

    std::thread messageThread (
        [&]
        {
            // One thread owns the generator, so a seed fixes what is posted and in which order.
            // The block that takes each post still depends on scheduling.
            std::mt19937 random (seed);
            std::uniform_real_distribution<float> amount (0.0f, 1.0f);
            for (int posted = 0; posted < commandsToPost && rendering.load(); ++posted)
            {
                engine.sound.store (static_cast<int> (random() % 3));
                engine.minutes.store (static_cast<int> (random() % 3 == 0 ? 0 : 1));
                engine.volume.store (amount (random));
                engine.reverb.store (amount (random));
                engine.delay.store (amount (random));

                // Wait until the previous command has been taken, so that none is overwritten.
                while (engine.command.load() != MeditationEngine::none && rendering.load())
                    std::this_thread::yield();
                if (!rendering.load())
                    break;
                // Counted only after the check above, so a start that is never stored is not
                // expected to be taken.
                const bool start = random() % 2 == 0;
                if (start)
                    startsPosted.fetch_add (1);
                engine.command.store (start ? MeditationEngine::start : MeditationEngine::stop);
                std::this_thread::sleep_for (std::chrono::microseconds (200 + random() % 800));
            }
            posting.store (false);
        });

    juce::AudioBuffer<float> block (2, blockSize);
    const double firstBlockTime = [&]
    {
        // Summed period by period because the result is compared with ==. The quotient 256 / 48000
        // could differ from such a sum in its last bits.
        double t = 0.0;
        for (int i = 0; i < blockSize; ++i)
            t += 1.0 / rate;
        return t;
    }();

    int previousState = engine.sessionState.load();
    int illegal = 0;
    int nonFinite = 0;
    int startsTaken = 0;
    int blocks = 0;
    // The last command is stored before posting turns false, and it may still be waiting then. The
    // loop therefore also runs on until the command slot is empty.
    for (; (posting.load() || engine.command.load() != MeditationEngine::none) && blocks < mostBlocks;
         ++blocks)
    {
        engine.process (block);
        const int state = engine.sessionState.load();
        if (!legalTransition (previousState, state))
            ++illegal;
        // Only a start taken in this very block leaves a running session one block old.
        if (state == MeditationEngine::running && engine.elapsedSeconds.load() == firstBlockTime)
            ++startsTaken;
        previousState = state;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite (block.getSample (channel, i)))
                    ++nonFinite;
        if (blocks % 8 == 0)
            std::this_thread::yield();
    }
    // Must come before join(): if the loop stopped at mostBlocks with a command still pending, the
    // other thread would otherwise spin forever.
    rendering.store (false);
    messageThread.join();

    EXPECT_LT (blocks, mostBlocks) << "the posted commands were never all taken";
    EXPECT_EQ (illegal, 0);
    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (engine.command.load(), MeditationEngine::none);
    EXPECT_GT (startsPosted.load(), 0);
    // A lost start makes startsTaken too small, and one taken by two blocks makes it too large.
    EXPECT_EQ (startsTaken, startsPosted.load());
}
