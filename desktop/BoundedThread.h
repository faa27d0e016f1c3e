// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/** A worker thread whose owner waits for it only until a deadline. A bus that does not answer can hold
    a call or a connection attempt far longer than a user waits for a quit; past the deadline the
    worker is left to end on its own, and the owner goes on.

    A job that outlives its owner must not touch what its owner owns: it reaches it only through
    Owner::ifStillThere, which says no once the owner has gone. Anything else it uses it shares, through
    its own shared_ptr.
*/
class BoundedThread
{
public:
    /** The job's way to its owner's things. */
    class Owner
    {
    public:
        /** Runs use while the owner still waits for the job, and keeps the owner from going before
            it returns; returns whether it ran. use must not wait for anything but the owner. */
        bool ifStillThere (const std::function<void()>& use);

    private:
        friend class BoundedThread;
        std::mutex presence;
        bool gone = false;
    };

    /** Starts job on a thread of its own. */
    explicit BoundedThread (std::function<void (Owner&)> job);

    /** The same as finishWithin (0): whoever owns this should have waited already. */
    ~BoundedThread();

    /** Waits until the job has ended or timeout has passed, or until interruptFd (when not -1) can be
        read; returns whether the job ended. If it did not, it is left to run on its own. */
    bool finishWithin (std::chrono::milliseconds timeout, int interruptFd = -1);

    /** Whether the job has ended. Any thread. */
    bool hasEnded() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::thread worker;

    BoundedThread (const BoundedThread&) = delete;
    BoundedThread& operator= (const BoundedThread&) = delete;
};
