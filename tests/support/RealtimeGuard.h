// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>

namespace quenari::testing
{

/** What a thread did that real-time code must not do. */
struct RealtimeCounts
{
    int allocations = 0;
    int releases = 0;
    int locks = 0;

    bool operator== (const RealtimeCounts& other) const
    {
        return allocations == other.allocations && releases == other.releases && locks == other.locks;
    }
};

inline std::ostream& operator<< (std::ostream& out, const RealtimeCounts& counts)
{
    return out << counts.allocations << " allocations, " << counts.releases << " releases, " << counts.locks
               << " locks";
}

/** Counts what the calling thread does that real-time code must never do:
    heap allocations and releases (every malloc, calloc, realloc, aligned
    allocation and free, which is also what operator new and delete come down
    to) and blocking lock operations (mutex locks, read-write locks, condition
    waits, semaphore waits).

    The counts cover only the thread that created the guard, and only while the
    guard exists. Guards do not nest on one thread.
*/
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

    int allocations() const;
    int releases() const;
    int locks() const;
    RealtimeCounts counts() const { return {allocations(), releases(), locks()}; }

    /** Runs work on this thread under a guard and returns what it did. The counts are taken
        before any assertion, since a failing assertion allocates. */
    template <typename Work>
    static RealtimeCounts countDuring (Work&& work)
    {
        RealtimeGuard guard;
        work();
        return guard.counts();
    }

    /** False in sanitizer builds, where the sanitizer owns the lock functions. */
    static bool countsLocks();

    /** True when nothing forbidden has happened on this thread since the guard was made. */
    bool clean() const { return allocations() == 0 && releases() == 0 && locks() == 0; }
};

} // namespace quenari::testing
