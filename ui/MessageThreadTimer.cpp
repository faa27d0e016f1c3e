// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

// The descriptor is non-blocking so that a read with no expiry pending returns at once instead of
// holding up the message thread.
MessageThreadTimer::MessageThreadTimer (std::function<void()> tick)
    : onTick (std::move (tick))
    , timerFd (timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    jassert (timerFd >= 0);
}

MessageThreadTimer::~MessageThreadTimer()
{
    // The event loop must let go of the descriptor before it is closed, since the registered
    // callback captures this.
    stop();
    close (timerFd);
}

void MessageThreadTimer::startHz (int ticksPerSecond)
{
    jassert (ticksPerSecond > 0);
    // At 20 ticks per second this is 50,000,000 ns, split below into 0 s and 50,000,000 ns because
    // the nanosecond field must stay under a billion.
    const auto periodNs = 1'000'000'000L / ticksPerSecond;
    const timespec period{periodNs / 1'000'000'000L, periodNs % 1'000'000'000L};
    const itimerspec schedule{period, period};
    timerfd_settime (timerFd, 0, &schedule, nullptr);

    // A restart only replaces the schedule: the descriptor is already registered.
    if (!running)
        juce::LinuxEventLoop::registerFdCallback (timerFd, [this] (int) { takeExpirations(); });

    running = true;
}

void MessageThreadTimer::stop()
{
    if (!running)
        return;

    const itimerspec disarmed{};
    timerfd_settime (timerFd, 0, &disarmed, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (timerFd);
    running = false;
}

void MessageThreadTimer::takeExpirations()
{
    std::uint64_t expirations = 0;

    // Empty until the next expiry, so that the event loop's poll sleeps again.
    if (read (timerFd, &expirations, sizeof (expirations)) == sizeof (expirations) && expirations > 0)
        onTick();
}
