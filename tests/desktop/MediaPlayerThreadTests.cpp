// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/MediaPlayerService.h"
#include "desktop/SdBusCompat.h"

#include "MessagePump.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace
{

const char* const playerInterface = "org.mpris.MediaPlayer2.Player";

// States whose title and length belong together, so that a client that reads one state's title with
// another's length has seen a torn state.
MediaPlayerService::State stateNumbered (int n)
{
    // For n = 7 this gives false, "Sound 7", 70 minutes and 0.7, so the title alone is enough to
    // work out the length.
    return {n % 2 == 0, "Sound " + std::to_string (n), n * 10, n / 10.0};
}

bool belongTogether (const std::map<std::string, sdbus::Variant>& metadata)
{
    const auto title = metadata.at ("xesam:title").get<std::string>();
    const auto n = std::stoi (title.substr (std::string ("Sound ").size()));
    // The length is in microseconds: "Sound 7" must come with 7 * 10 * 60'000'000 = 4'200'000'000,
    // which is too large for 32 bits, hence the widening before the product.
    return metadata.at ("mpris:length").get<std::int64_t>() == std::int64_t{n} * 10 * 60'000'000;
}

// Any bus error counts as not there yet, so the caller can poll until the player has its name.
bool isThere (sdbus::IProxy& player)
{
    try
    {
        player.getProperty ("PlaybackStatus").onInterface (playerInterface);
        return true;
    }
    catch (const sdbus::Error&)
    {
        return false;
    }
}

} // namespace

TEST (MediaPlayerServiceThreads, callsFromTheBusRunOnTheMessageThreadWhileTheStateIsPublishedAndRead)
{
    constexpr int rounds = 200;
    // Atomic because the client thread and the message thread share them, and a command that ran
    // on a wrong thread must still be counted correctly.
    std::atomic<int> played{0}, volumesSet{0}, offTheMessageThread{0}, torn{0}, failedCalls{0};
    std::atomic<bool> clientDone{false};

    const auto onMessageThread = [&]
    {
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offTheMessageThread;
    };
    MediaPlayerService::Commands commands;
    commands.playPause = commands.pause = commands.stop = commands.raise = commands.quit = onMessageThread;
    commands.play = [&]
    {
        onMessageThread();
        ++played;
    };
    commands.setVolume = [&] (double)
    {
        onMessageThread();
        ++volumesSet;
    };

    // Declared after the counters that its commands capture by reference, so it is destroyed
    // before them.
    MediaPlayerService service (stateNumbered (1), commands, [] { return 0.0; });

    // The client's calls block until they are answered, so they run on a thread of their own while
    // this one keeps publishing and pumping messages.
    std::thread client (
        [&]
        {
            try
            {
                const auto bus = sdbus::createSessionBusConnection();
                const auto player = sdbus_compat::createProxy (*bus, "org.mpris.MediaPlayer2.quenari",
                                                               "/org/mpris/MediaPlayer2");

                // The player appears on the bus moments after the service is made.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
                while (!isThere (*player) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));

                for (int i = 0; i < rounds; ++i)
                {
                    // storeResultsTo without arguments still waits for the reply, and throws if
                    // the call failed.
                    player->callMethod ("Play").onInterface (playerInterface).storeResultsTo();
                    const auto metadata = player->getProperty ("Metadata")
                                              .onInterface (playerInterface)
                                              .get<std::map<std::string, sdbus::Variant>>();
                    if (!belongTogether (metadata))
                        ++torn;
                    player->setProperty ("Volume").onInterface (playerInterface).toValue (0.25);
                }
            }
            catch (const sdbus::Error&)
            {
                // The catch stands outside the loop, so the first error abandons the remaining
                // rounds and this reaches 1 at most.
                ++failedCalls;
            }

            // Set after the try block, so that a bus error also ends the publishing loop below.
            clientDone = true;
        });

    // The message thread publishes new states all the while, and runs the commands handed to it.
    for (int n = 2; !clientDone; ++n)
    {
        // The numbers cycle through 1 to 50: n = 2 publishes state 3, n = 49 state 50 and n = 50
        // state 1.
        service.publish (stateNumbered (n % 50 + 1));
        pumpMessagesFor (1);
    }

    client.join();
    // Commands can still be queued when the client has finished, so messages are pumped until both
    // counts reach 200.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return played == rounds && volumesSet == rounds; }, 10000.0));
    EXPECT_EQ (failedCalls, 0);
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (offTheMessageThread, 0);
}
