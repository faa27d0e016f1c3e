// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BusConnect.h"

#include <gtest/gtest.h>

#include <sdbus-c++/Error.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

/** A bus address whose socket accepts connections and never answers them, as a bus daemon that is
    stopped does: the kernel queues the connection, nobody reads it. The system bus points at it for
    the life of the object. */
class SilentBus
{
public:
    SilentBus()
    {
        // A writable array, since mkdtemp replaces the X's in place.
        char folderTemplate[] = "/tmp/quenari-silent-bus.XXXXXX";
        folder = ::mkdtemp (folderTemplate);
        const auto path = folder + "/bus";

        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // string::copy adds no terminator; the zeroed struct supplies it, and the path of 34
        // characters fits.
        path.copy (address.sun_path, sizeof (address.sun_path) - 1);
        listening = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A failed socket call leaves -1, which bind rejects, so this condition covers all three
        // calls.
        if (::bind (listening, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 ||
            ::listen (listening, 8) != 0)
            throw std::runtime_error ("cannot listen on " + path);
        ::setenv ("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    }

    // The socket file goes before the folder, as rmdir removes only an empty one.
    ~SilentBus()
    {
        ::close (listening);
        ::unlink ((folder + "/bus").c_str());
        ::rmdir (folder.c_str());
    }

    SilentBus (const SilentBus&) = delete;
    SilentBus& operator= (const SilentBus&) = delete;

private:
    std::string folder;
    int listening = -1;
};

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

} // namespace

TEST (ConnectingToABus, aBusThatAnswersIsConnected)
{
    EXPECT_NE (connectWithin (Bus::session, std::chrono::seconds (10)), nullptr);
}

TEST (ConnectingToABus, aBusThatNeverAnswersIsGivenUpAtTheDeadline)
{
    // Made before the attempt to connect, because its constructor points the system bus address at
    // the silent socket.
    const SilentBus silent;
    const auto start = Clock::now();
    EXPECT_THROW (connectWithin (Bus::system, std::chrono::milliseconds (300)), sdbus::Error);
    // The library alone would wait 90 s.
    const auto waited = secondsSince (start);
    // The lower bound shows that the deadline was waited out and the error did not come at once;
    // the upper one leaves room for a slow machine.
    EXPECT_GE (waited, 0.3);
    EXPECT_LT (waited, 30.0);
}

TEST (ConnectingToABus, anInterruptEndsTheWaitForASilentBus)
{
    const SilentBus silent;
    // The counter starts at 0, so the descriptor becomes readable only when the thread adds 1 to
    // it.
    const int interrupt = eventfd (0, EFD_CLOEXEC);
    const auto start = Clock::now();
    std::thread interrupter (
        [interrupt]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write (interrupt, &one, sizeof (one));
        });

    EXPECT_THROW (connectWithin (Bus::system, std::chrono::seconds (60), interrupt), sdbus::Error);
    // This is half the 60 s deadline, so passing means that the interrupt ended the wait, not the
    // timeout.
    EXPECT_LT (secondsSince (start), 30.0);
    // The thread writes to the descriptor, so it is joined before the descriptor is closed.
    interrupter.join();
    close (interrupt);
}
