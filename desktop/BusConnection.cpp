// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BusConnection.h"

#include "desktop/BusConnect.h"
#include "desktop/SdBusCompat.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{

// A session bus that has not greeted us within this long is taken as absent.
constexpr std::chrono::seconds connectTimeout{3};
constexpr std::chrono::seconds callTimeout{2};
// How soon a bus that was missed is tried again: soon enough that the player controls are back
// moments after a session bus restarts.
constexpr int retryPauseMs = 1000;

// RequestName's flag for an answer at once, rather than a place in the queue for the name, and its
// answers for "the name is ours".
constexpr std::uint32_t doNotQueue = 4;
constexpr std::uint32_t primaryOwner = 1;
constexpr std::uint32_t alreadyOwner = 4;

void signal (int eventFd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write (eventFd, &one, sizeof (one));
}

void drain (int eventFd)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read (eventFd, &count, sizeof (count));
}

} // namespace

BusConnection::BusConnection (std::string name, Handlers handlersToUse)
    : wellKnownName (std::move (name))
    , handlers (std::move (handlersToUse))
    , stopFd (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
    , noticeFd (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (stopFd < 0 || noticeFd < 0)
    {
        handlers.failed ("no event descriptor");
        return;
    }

    dispatcher = std::thread ([this] { run(); });
}

BusConnection::~BusConnection()
{
    stop();

    for (const auto fd : {stopFd, noticeFd})
        if (fd >= 0)
            close (fd);
}

void BusConnection::stop()
{
    if (!dispatcher.joinable())
        return;

    signal (stopFd);
    dispatcher.join();
}

void BusConnection::notify()
{
    if (noticeFd >= 0)
        signal (noticeFd);
}

bool BusConnection::stoppedWithin (int milliseconds) const
{
    pollfd stopped{stopFd, POLLIN, 0};
    return poll (&stopped, 1, milliseconds) == 1;
}

void BusConnection::run()
{
    do
    {
        if (connectAndServe())
            dispatch();

        tearDown();
    } while (!stoppedWithin (retryPauseMs));
}

bool BusConnection::connectAndServe()
{
    try
    {
        bus = connectWithin (Bus::session, connectTimeout, stopFd);
        bus->setMethodCallTimeout (callTimeout);
        handlers.setUp (*bus);
        askForName();
        return true;
    }
    catch (const sdbus::Error& error)
    {
        if (!toldOfFailure && !stoppedWithin (0))
            handlers.failed (error.getMessage());
        toldOfFailure = true;
        return false;
    }
}

void BusConnection::askForName()
{
    busDaemon = sdbus_compat::createProxy (*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    busDaemon->callMethodAsync ("RequestName")
        .onInterface ("org.freedesktop.DBus")
        .withTimeout (callTimeout)
        .withArguments (wellKnownName, doNotQueue)
        .uponReplyInvoke (
            [this] (sdbus_compat::ReplyError error, std::uint32_t answer)
            {
                if (error)
                    handlers.failed (error->getMessage());
                else if (answer != primaryOwner && answer != alreadyOwner)
                    handlers.failed (wellKnownName + " is taken");
                else
                    // Told again if this connection is lost.
                    toldOfFailure = false;
            });
}

void BusConnection::tearDown()
{
    if (bus == nullptr)
        return;

    handlers.tearDown();
    busDaemon = nullptr;
    bus = nullptr;
}

void BusConnection::dispatch()
{
    try
    {
        for (;;)
        {
            while (sdbus_compat::processPendingEvent (*bus))
            {
            }

            auto watched = sdbus_compat::pollSetOf (*bus);
            auto& stopped = watched.descriptors[watched.count];
            auto& noticed = watched.descriptors[watched.count + 1];
            stopped = {stopFd, POLLIN, 0};
            noticed = {noticeFd, POLLIN, 0};

            if (poll (watched.descriptors.data(), watched.count + 2, watched.timeoutMs) < 0 && errno != EINTR)
                return;

            if ((stopped.revents & POLLIN) != 0)
                return;

            if ((noticed.revents & POLLIN) != 0)
            {
                drain (noticeFd);
                handlers.notified();
            }

            if ((watched.descriptors[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            {
                // Whatever the bus sent before it hung up is still delivered.
                while (sdbus_compat::processPendingEvent (*bus))
                {
                }
                return;
            }
        }
    }
    catch (const sdbus::Error&)
    {
        // The bus has gone away; the next connection says so if it cannot be made.
    }
}
