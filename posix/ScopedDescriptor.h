// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <utility>

namespace posix
{

/** Closes the descriptor it holds when it goes. */
class ScopedDescriptor
{
public:
    explicit ScopedDescriptor (int descriptor)
        : fd (descriptor)
    {
    }
    ~ScopedDescriptor() { closeNow(); }
    ScopedDescriptor (const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;

    int get() const noexcept { return fd; }

    /** Hands the descriptor over: closing it is then the caller's. */
    int release() noexcept { return std::exchange (fd, -1); }

    /** Closes now and tells whether the close succeeded: a write may fail as late as here. */
    bool closeNow() noexcept { return fd < 0 || ::close (release()) == 0; }

private:
    int fd;
};

} // namespace posix
