// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/SoundServerRate.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

/** Asks the sound server its rate (askSoundServer()) on a thread of its own, so that a server that takes
    the connection and then says nothing, as a stopped one does, holds up the asker no longer than it
    chooses to wait. Message thread only, apart from its worker.
*/
class SoundServerProbe
{
public:
    SoundServerProbe() = default;

    /** Leaves a question still out to finish by itself: it gives up within askSoundServer()'s deadline. */
    ~SoundServerProbe() = default;

    /** Asks, unless a question is out already, and waits up to waitMs for the answer. Returns the answer
        once it has come, and forgets it, so that the next call asks again; nothing while none has
        come. */
    std::optional<SoundServerAnswer> ask (int waitMs);

private:
    /** What the worker hands over; shared, so that a worker outliving the probe still has it. */
    struct Exchange
    {
        std::mutex lock;
        std::condition_variable answered;
        std::optional<SoundServerAnswer> answer;
        bool asking = false;
    };

    std::shared_ptr<Exchange> exchange = std::make_shared<Exchange>();

    SoundServerProbe (const SoundServerProbe&) = delete;
    SoundServerProbe& operator= (const SoundServerProbe&) = delete;
};
