// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BoundedThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Runs a job on a thread and lets the owner stop waiting for it. The worker and the owner each
// hold the Shared block, so it lasts until the later of them lets go. The job's end is signalled
// through an eventfd, which finishWithin polls beside the caller's descriptor; on giving up it
// marks the owner gone and detaches.
struct BoundedThread::Shared
{
    Owner owner;
    // Readable once the job has ended, so that a wait for it can also wait for something else.
    int ended = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~Shared()
    {
        if (ended >= 0)
            close (ended);
    }
};

bool BoundedThread::Owner::ifStillThere (const std::function<void()>& use)
{
    // Held throughout use, so finishWithin cannot mark the owner gone and return halfway through
    // it.
    const std::lock_guard<std::mutex> hold (presence);

    if (gone)
        return false;

    use();
    return true;
}

BoundedThread::BoundedThread (std::function<void (Owner&)> job)
    : shared (std::make_shared<Shared>())
    , worker (
          [state = shared, job = std::move (job)]
          {
              job (state->owner);
              // Nothing reads this count back, so the descriptor stays readable for every later
              // check.
              const std::uint64_t one = 1;
              [[maybe_unused]] const auto written = write (state->ended, &one, sizeof (one));
          })
{
}

BoundedThread::~BoundedThread()
{
    finishWithin (std::chrono::milliseconds (0));
}

bool BoundedThread::hasEnded() const
{
    pollfd ended{shared->ended, POLLIN, 0};
    return poll (&ended, 1, 0) == 1;
}

bool BoundedThread::finishWithin (std::chrono::milliseconds timeout, int interruptFd)
{
    if (!worker.joinable())
        return true;

    const auto deadline = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        // Rounded up, so that 0.4 ms left polls for 1 ms instead of spinning on zero timeouts.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        pollfd watched[] = {{shared->ended, POLLIN, 0}, {interruptFd, POLLIN, 0}};
        const auto ready = poll (watched, interruptFd >= 0 ? 2 : 1,
                                 static_cast<int> (std::max<std::int64_t> (left.count(), 0)));

        if (ready < 0 && errno == EINTR)
            continue;

        // Checked before the interrupt, so a job that has ended is joined even if both are
        // readable.
        if ((watched[0].revents & POLLIN) != 0)
        {
            worker.join();
            return true;
        }

        if (ready != 0 || left.count() <= 0)
            break;
    }

    {
        const std::lock_guard<std::mutex> hold (shared->owner.presence);
        shared->owner.gone = true;
    }

    worker.detach();
    return false;
}
