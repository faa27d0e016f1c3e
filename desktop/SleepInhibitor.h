// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/BoundedThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>

/** Keeps the computer from suspending while it is held, and only then: through the desktop portal
    on the session bus where one answers, else through the login manager on the system bus, else not
    at all (said once on stderr). The screen may still dim and lock.

    The bus calls are made on a thread of its own, so holding and letting go never wait for a bus.
    The destructor waits a moment for the inhibitor to be let go; a bus that does not answer by then
    is left to the worker, and the inhibitor goes at the latest with the process.
*/
class SleepInhibitor
{
public:
    SleepInhibitor();
    ~SleepInhibitor();

    /** Holds or lets go. Message thread; returns at once. */
    void setHeld (bool held);

private:
    /** What the owner wants; shared with the worker, which may outlive the owner. */
    struct Wish
    {
        std::mutex lock;
        std::condition_variable changed;
        bool held = false;
        bool quitting = false;
    };

    static void run (Wish&);

    std::shared_ptr<Wish> wish;
    BoundedThread worker;

    SleepInhibitor (const SleepInhibitor&) = delete;
    SleepInhibitor& operator= (const SleepInhibitor&) = delete;
};
