// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/RealtimeAudioThread.h"

#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{

using quenari::testing::RealtimeCounts;
using quenari::testing::RealtimeGuard;

constexpr auto deadline = std::chrono::seconds (10);

/** What one block on a thread of its own saw: its kernel id, its scheduling policy and name afterwards,
    and what the block did that real-time code must not. */
struct Block
{
    int threadId = 0;
    int policy = -1;
    std::string name;
    RealtimeCounts counts;
};

/** Takes away the calling thread's right to raise priorities above its limit, as a user's threads
    lack it; capabilities belong to each thread, so the rest of the process keeps them. */
void dropRightToRaisePriorities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    ASSERT_EQ (syscall (SYS_capget, &header, data.data()), 0);
    data[CAP_TO_INDEX (CAP_SYS_NICE)].effective &= ~CAP_TO_MASK (CAP_SYS_NICE);
    ASSERT_EQ (syscall (SYS_capset, &header, data.data()), 0);
}

/** Runs the first block after a device start on a new thread, as the device's audio thread would. */
Block firstBlockAfterStart (RealtimeAudioThread& scheduling, bool refused)
{
    Block block;
    std::thread audio (
        [&]
        {
            if (refused)
                dropRightToRaisePriorities();

            block.threadId = static_cast<int> (syscall (SYS_gettid));
            std::array<float, 64> left{}, right{};
            std::array<float*, 2> outputs{left.data(), right.data()};
            scheduling.audioDeviceAboutToStart (nullptr);
            block.counts = RealtimeGuard::countDuring (
                [&] { scheduling.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), 2, 64, {}); });
            block.policy = sched_getscheduler (0);
            std::array<char, 16> name{};
            prctl (PR_GET_NAME, name.data());
            block.name = name.data();
        });
    audio.join();
    return block;
}

/** Lowers the process's real-time priority limit to zero for as long as it lives. */
class NoRealtimePriorityAllowed
{
public:
    NoRealtimePriorityAllowed()
    {
        getrlimit (RLIMIT_RTPRIO, &saved);
        const rlimit none{0, saved.rlim_max};
        setrlimit (RLIMIT_RTPRIO, &none);
    }

    ~NoRealtimePriorityAllowed() { setrlimit (RLIMIT_RTPRIO, &saved); }

    NoRealtimePriorityAllowed (const NoRealtimePriorityAllowed&) = delete;
    NoRealtimePriorityAllowed& operator= (const NoRealtimePriorityAllowed&) = delete;

private:
    rlimit saved{};
};

TEST (RealtimeAudioThread, theAudioThreadIsNamedAtItsFirstBlock)
{
    RealtimeAudioThread scheduling;
    const auto block = firstBlockAfterStart (scheduling, true);
    EXPECT_EQ (block.name, "quenari-audio");
    EXPECT_EQ (block.counts, RealtimeCounts{});
}

TEST (RealtimeAudioThread, aRefusedAudioThreadIsHandedOnWithItsKernelIdAtEachDeviceStart)
{
    const NoRealtimePriorityAllowed noPriority;
    RealtimeAudioThread scheduling;

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE ("device start " + std::to_string (start + 1));
        // Refused before anyone waits: the refusal is kept for the waiter.
        const auto block = firstBlockAfterStart (scheduling, true);
        EXPECT_EQ (block.policy, SCHED_OTHER);
        EXPECT_EQ (block.counts, RealtimeCounts{});

        auto waiter = std::async (std::launch::async, [&] { return scheduling.waitForRefusedThread(); });
        ASSERT_EQ (waiter.wait_for (deadline), std::future_status::ready);
        EXPECT_EQ (waiter.get(), block.threadId);
    }
}

TEST (RealtimeAudioThread, stoppingEndsAWaitWithNoThread)
{
    RealtimeAudioThread scheduling;
    auto waiter = std::async (std::launch::async, [&] { return scheduling.waitForRefusedThread(); });

    EXPECT_EQ (waiter.wait_for (std::chrono::milliseconds (100)), std::future_status::timeout)
        << "with nothing refused, the wait should go on";
    scheduling.stopWaiting();

    ASSERT_EQ (waiter.wait_for (deadline), std::future_status::ready);
    EXPECT_EQ (waiter.get(), 0);
    EXPECT_EQ (scheduling.waitForRefusedThread(), 0) << "a stop is for good";
}

TEST (RealtimeAudioThread, aThreadThatMayRaiseItselfRunsInRealTime)
{
    rlimit limit{};
    getrlimit (RLIMIT_RTPRIO, &limit);
    if (geteuid() != 0 && limit.rlim_cur == 0)
        GTEST_SKIP() << "this user may not raise a thread's priority";

    RealtimeAudioThread scheduling;
    const auto block = firstBlockAfterStart (scheduling, false);
    EXPECT_EQ (block.policy, SCHED_RR);
    EXPECT_EQ (block.counts, RealtimeCounts{});
}

} // namespace
