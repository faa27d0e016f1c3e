// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageThreadTimer.h"

#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr double generousMs = 20000.0;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

TEST (MessageThreadTimer, ticksComeOnTheMessageThreadAndNeverFasterThanAsked)
{
    const std::pair<int, int> rates[] = {{20, 50}, {100, 10}};

    for (const auto& [ticksPerSecond, periodMs] : rates)
    {
        SCOPED_TRACE (ticksPerSecond);
        std::vector<double> tickTimes;
        bool allOnMessageThread = true;
        MessageThreadTimer timer (
            [&]
            {
                tickTimes.push_back (nowMs());
                allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            });

        const auto started = nowMs();
        timer.startHz (ticksPerSecond);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return tickTimes.size() >= 6; }, generousMs));
        timer.stop();

        EXPECT_TRUE (allOnMessageThread);
        // However late the loop runs them, six ticks take at least six periods from the start; a
        // millisecond's slack for the clocks' rounding.
        EXPECT_GE (tickTimes.back() - started, 6.0 * periodMs - 1.0);
    }
}

TEST (MessageThreadTimer, aStoppedTimerTicksNoMoreAndStartsAgainWhenAsked)
{
    int stoppedTicks = 0;
    int runningTicks = 0;
    MessageThreadTimer stopped ([&] { ++stoppedTicks; });
    MessageThreadTimer running ([&] { ++runningTicks; });

    stopped.startHz (100);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return stoppedTicks > 0; }, generousMs));
    stopped.stop();
    EXPECT_FALSE (stopped.isRunning());
    const auto ticksAtStop = stoppedTicks;

    // Twenty ticks of a timer just as fast: the stopped one would have ticked meanwhile.
    running.startHz (100);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return runningTicks >= 20; }, generousMs));
    EXPECT_EQ (stoppedTicks, ticksAtStop);

    stopped.startHz (100);
    EXPECT_TRUE (stopped.isRunning());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return stoppedTicks > ticksAtStop; }, generousMs));
}

} // namespace
