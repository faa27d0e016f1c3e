#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

/** Keeps the computer from suspending while it is held, and only then: through the desktop portal
    on the session bus where one answers, else through the login manager on the system bus, else not
    at all (said once on stderr). The screen may still dim and lock.

    The bus calls are made on a thread of its own, so holding and letting go never wait for a bus;
    only the destructor waits, for a call under way to finish (a few seconds at the most) and for
    the inhibitor to be let go.
*/
class SleepInhibitor
{
public:
    SleepInhibitor();
    ~SleepInhibitor();

    /** Holds or lets go. Message thread; returns at once. */
    void setHeld (bool held);

private:
    void run();

    std::mutex lock;
    std::condition_variable changed;
    bool wanted = false;
    bool quitting = false;
    std::thread worker;

    SleepInhibitor (const SleepInhibitor&) = delete;
    SleepInhibitor& operator= (const SleepInhibitor&) = delete;
};
