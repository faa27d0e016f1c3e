// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuitSignals.h"

#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstring>
#include <pthread.h>
#include <thread>

namespace
{

/** Counts the quit requests and whether each came on the message thread. */
struct QuitRequests
{
    int count = 0;
    int onOtherThreads = 0;

    std::function<void()> callback()
    {
        return [this]
        {
            ++count;
            if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++onOtherThreads;
        };
    }
};

TEST (QuitSignals, eachQuitSignalBecomesOneQuitRequestOnTheMessageThread)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
    {
        SCOPED_TRACE (::strsignal (signal));
        QuitRequests requests;
        const QuitSignals quitSignals (requests.callback());

        ASSERT_EQ (::raise (signal), 0);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return requests.count > 0; }, 5000));
        pumpMessagesFor (50);
        EXPECT_EQ (requests.count, 1);
        EXPECT_EQ (requests.onOtherThreads, 0);
    }
}

TEST (QuitSignals, aSignalTakenByAnotherThreadStillReachesTheMessageThread)
{
    QuitRequests requests;
    const QuitSignals quitSignals (requests.callback());

    // Aimed at the thread itself, the handler runs there, as it may on an audio or listener thread.
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): the signal is the one under test, and handled.
    std::thread sender ([] { ::pthread_kill (::pthread_self(), SIGTERM); });
    sender.join();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return requests.count > 0; }, 5000));
    EXPECT_EQ (requests.onOtherThreads, 0);
}

TEST (QuitSignals, aBurstOfSignalsBeforeTheLoopRunsIsOneQuitRequest)
{
    QuitRequests requests;
    const QuitSignals quitSignals (requests.callback());

    // More than the pipe holds: the handler must never block on a full pipe.
    for (int i = 0; i < 70000; ++i)
        ::raise (SIGTERM);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return requests.count > 0; }, 5000));
    pumpMessagesFor (50);
    EXPECT_EQ (requests.count, 1) << "the pipe's bytes are taken in one go";
}

TEST (QuitSignals, theHandlersBeforeAreBackOnceItIsGone)
{
    static volatile std::sig_atomic_t hangUps = 0;
    struct sigaction counting = {};
    counting.sa_handler = [] (int) { hangUps = hangUps + 1; };
    sigemptyset (&counting.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ (::sigaction (SIGHUP, &counting, &previous), 0);

    {
        QuitRequests requests;
        const QuitSignals quitSignals (requests.callback());
        ::raise (SIGHUP);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return requests.count > 0; }, 5000));
        EXPECT_EQ (hangUps, 0);
    }

    ::raise (SIGHUP);
    EXPECT_EQ (hangUps, 1);
    ::sigaction (SIGHUP, &previous, nullptr);
}

} // namespace
