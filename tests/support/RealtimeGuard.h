#pragma once

namespace quenari::testing
{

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

    /** False in sanitizer builds, where the sanitizer owns the lock functions. */
    static bool countsLocks();

    /** True when nothing forbidden has happened on this thread since the guard was made. */
    bool clean() const { return allocations() == 0 && releases() == 0 && locks() == 0; }
};

} // namespace quenari::testing
