// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sdbus-c++/IConnection.h>

#include <chrono>
#include <cstdint>
#include <memory>

/** Which of the user's buses to connect to. */
enum class Bus : std::uint8_t
{
    session,
    system
};

/** Connects to the bus, waiting at most timeout, or until interruptFd (when not -1) can be read.

    sdbus-c++ waits for the bus's greeting with no deadline of its own but the library's, 90 s: a bus
    daemon that is stopped, or a socket that accepts and never answers, would hold the caller that
    long. So the attempt runs on a thread of its own, and one that takes too long is left to end there,
    its connection closed on that thread. Throws sdbus::Error when the bus cannot be reached, refuses,
    does not answer in time, or the wait was interrupted. */
std::unique_ptr<sdbus::IConnection> connectWithin (Bus, std::chrono::milliseconds timeout,
                                                   int interruptFd = -1);

/** How long a quit waits for a worker on a bus to finish what it does (a call under way, letting go
    of a hold): a bus that answers takes milliseconds, and a user waits for no bus that does not. */
constexpr std::chrono::milliseconds busWorkerPatienceAtQuit{200};
