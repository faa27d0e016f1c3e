#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's own dispatch step on Linux: what runDispatchLoopUntil uses, which is compiled out here because
// modal loops are off. Declared here so that tests can run the message loop for a while.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Runs the message loop (timers, posted clicks, async updates) until done() holds or timeoutMs pass.
    Returns whether done() held. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, double timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Runs the message loop for milliseconds. */
inline void pumpMessagesFor (double milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
