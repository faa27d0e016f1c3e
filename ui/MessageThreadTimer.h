// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

/** Calls a function on the message thread at a steady rate, woken by a kernel timer that JUCE's event
    loop polls beside the X connection.

    juce::Timer would do the same through JUCE's timer thread, which wakes four or five times for every
    tick it hands to the message thread: for a window that ticks twenty times a second and otherwise
    rests, that was most of what it cost. Here each tick is one wakeup of the message thread. Ticks that
    fall due while the message thread is busy are run as one.

    Message thread only, while JUCE's message loop exists.
*/
class MessageThreadTimer
{
public:
    explicit MessageThreadTimer (std::function<void()> onTick);
    ~MessageThreadTimer();

    /** Ticks from now on, every 1/ticksPerSecond seconds; starting again restarts the count. */
    void startHz (int ticksPerSecond);
    void stop();
    bool isRunning() const noexcept { return running; }

private:
    void takeExpirations();

    std::function<void()> onTick;
    int timerFd = -1;
    bool running = false;

    MessageThreadTimer (const MessageThreadTimer&) = delete;
    MessageThreadTimer& operator= (const MessageThreadTimer&) = delete;
};
