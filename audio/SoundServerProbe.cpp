// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SoundServerProbe.h"

#include <chrono>
#include <thread>
#include <utility>

// Keeps at most one question out at a time, on a detached worker whose answer goes to the call
// that is waiting or to a later one.
std::optional<SoundServerAnswer> SoundServerProbe::ask (int waitMs)
{
    std::unique_lock lock (exchange->lock);

    if (!exchange->asking && !exchange->answer.has_value())
    {
        exchange->asking = true;
        std::thread (
            [shared = exchange]
            {
                // Asked without the lock, which the waiting caller needs back to return on time.
                auto answer = askSoundServer();
                const std::scoped_lock answerLock (shared->lock);
                shared->answer = answer;
                shared->asking = false;
                shared->answered.notify_all();
            })
            .detach();
    }

    // Releases the lock while waiting; an answer left from an earlier question ends it at once.
    exchange->answered.wait_for (lock, std::chrono::milliseconds (waitMs),
                                 [this] { return exchange->answer.has_value(); });

    return std::exchange (exchange->answer, std::nullopt);
}
