// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{

constexpr double generousMs = 20000.0;

class CallbackTimer : public juce::Timer
{
public:
    explicit CallbackTimer (std::function<void()> tick)
        : onTick (std::move (tick))
    {
    }
    ~CallbackTimer() override { stopTimer(); }

    void timerCallback() override { onTick(); }

private:
    std::function<void()> onTick;
};

TEST (JuceTimer, aTimerStartedWhileTheTimerThreadRestsWaitsItsWholeFirstPeriod)
{
    // Once its last timer stops, JUCE's timer thread has nothing to wake for; it must still count a
    // timer started later from that moment, not from when it last looked.
    int primerTicks = 0;
    CallbackTimer primer ([&] { ++primerTicks; });
    primer.startTimer (10);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return primerTicks > 0; }, generousMs));
    primer.stopTimer();

    for (const int restMs : {150, 1000})
    {
        SCOPED_TRACE (testing::Message() << "the timer thread rested " << restMs << " ms");
        pumpMessagesFor (restMs);

        constexpr int periodMs = 300;
        double firstTickMs = -1.0;
        CallbackTimer timer (
            [&]
            {
                if (firstTickMs < 0.0)
                    firstTickMs = juce::Time::getMillisecondCounterHiRes();
            });
        const auto startedMs = juce::Time::getMillisecondCounterHiRes();
        timer.startTimer (periodMs);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return firstTickMs >= 0.0; }, generousMs));

        // The millisecond counter the timers count by may lag the precise one by a millisecond.
        EXPECT_GE (firstTickMs - startedMs, periodMs - 1.0);
    }
}

} // namespace
