// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// JUCE's own dispatch step on Linux: what runDispatchLoopUntil uses, which is compiled out here because
// modal loops are off. Declared here so that tests can run the message loop for a while; JUCE 8 moved it
// into juce::detail.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
namespace juceMessageLoop = juce::detail;
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
namespace juceMessageLoop = juce;
#endif

/** Runs the message loop (timers, posted clicks, async updates) until done() holds or timeoutMs pass.
    Returns whether done() held. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, double timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (!juceMessageLoop::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Runs the message loop for milliseconds. */
inline void pumpMessagesFor (double milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
