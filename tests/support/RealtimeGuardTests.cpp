// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

using quenari::testing::RealtimeGuard;

namespace
{

// The compiler may drop an allocation whose result is never observed; storing the
// pointer through a volatile keeps every call real.
void* volatile escape = nullptr;

} // namespace

TEST (RealtimeGuard, countsOperatorNewAndDelete)
{
    const auto counts = RealtimeGuard::countDuring (
        []
        {
            // Each new expression asks the allocator for one block and each delete gives one back,
            // so the pair here and the array pair below make two of each.
            escape = ::operator new (32);
            ::operator delete (escape);
            escape = new int[4];
            delete[] static_cast<int*> (escape);
        });
    EXPECT_EQ (counts.allocations, 2);
    EXPECT_EQ (counts.releases, 2);
}

TEST (RealtimeGuard, countsTheCAllocator)
{
    const auto counts = RealtimeGuard::countDuring (
        []
        {
            escape = std::malloc (64);
            // A failed realloc leaves the old block valid, so the free below falls back to the
            // original pointer.
            void* const grown = std::realloc (escape, 128);
            std::free (grown != nullptr ? grown : escape);
            escape = std::calloc (4, 4);
            std::free (escape);
            std::free (nullptr);
        });
    // malloc, realloc and calloc count once each. The replaced free skips null, so only two of the
    // three frees count as releases.
    EXPECT_EQ (counts.allocations, 3);
    // A sanitizer's hooks may also report the block that realloc gave up.
    EXPECT_GE (counts.releases, 2);
    EXPECT_LE (counts.releases, 3);
}

TEST (RealtimeGuard, countsAGrowingVector)
{
    // Made before the guard and destroyed after it, so only the storage that resize obtains is
    // counted. How many allocations that takes is the library's choice, hence the lower bound.
    std::vector<int> values;
    const auto counts = RealtimeGuard::countDuring ([&] { values.resize (1000); });
    EXPECT_GE (counts.allocations, 1);
}

TEST (RealtimeGuard, countsMutexAndReadWriteLocks)
{
    if (!RealtimeGuard::countsLocks())
        GTEST_SKIP() << "locks are the sanitizer's in this build";
    std::mutex mutex;
    std::shared_mutex sharedMutex;
    const auto counts = RealtimeGuard::countDuring (
        [&]
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
            }
            {
                // Each lock sits in its own scope because taking the exclusive lock while this
                // thread still held the shared one could deadlock.
                std::shared_lock<std::shared_mutex> lock (sharedMutex);
            }
            {
                std::unique_lock<std::shared_mutex> lock (sharedMutex);
            }
        });
    // One mutex lock, one read lock and one write lock; unlocking is not counted.
    EXPECT_EQ (counts.locks, 3);
}

TEST (RealtimeGuard, isCleanForArithmeticAndStackWork)
{
    // Volatile keeps the compiler from working the sum out in advance and dropping the loop.
    volatile double sum = 0.0;
    const auto counts = RealtimeGuard::countDuring (
        [&]
        {
            int values[64] = {};
            for (int i = 0; i < 64; ++i)
                values[i] = i;
            for (int value : values)
                sum = sum + value;
        });
    EXPECT_EQ (counts.allocations + counts.releases + counts.locks, 0);
    // 0 + 1 + ... + 63 = 63 * 64 / 2 = 2016, which a double holds exactly.
    EXPECT_EQ (sum, 2016.0);
}

TEST (RealtimeGuard, ignoresOtherThreads)
{
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    // Starting a thread allocates on the starting thread, so it happens before the guard exists.
    std::thread other (
        [&]
        {
            // Holds the allocation back until the main thread's guard is counting.
            while (!go.load())
                std::this_thread::yield();
            escape = ::operator new (16);
            ::operator delete (escape);
            done.store (true);
        });

    const auto counts = RealtimeGuard::countDuring (
        [&]
        {
            go.store (true);
            // Keeps the guard alive until the other thread has allocated and released.
            while (!done.load())
                std::this_thread::yield();
        });
    other.join();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.releases, 0);
}

TEST (RealtimeGuard, stopsCountingWhenDestroyed)
{
    {
        RealtimeGuard finished;
    }
    escape = ::operator new (8);
    ::operator delete (escape);
    // A new guard sets its thread's counts to zero, so empty work reports none.
    const auto counts = RealtimeGuard::countDuring ([] {});
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.releases, 0);
}
