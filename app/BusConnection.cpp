/*
 * Runs a session bus connection on its own thread: connect, register objects, ask for the name,
 * then poll until told to stop or the bus hangs up. stop reaches that thread by writing to an
 * event descriptor, which both the connecting step and the poll loop are given. The answer about
 * the name comes in through the same loop, and only a favourable one turns connected true.
 */
#include "app/BusConnection.h"

#include "app/BusConnect.h"
#include "app/SdBusCompat.h"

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

// RequestName's flag for an answer at once, rather than a place in the queue for the name, and its
// answers for "the name is ours".
constexpr std::uint32_t doNotQueue = 4;
constexpr std::uint32_t primaryOwner = 1;
constexpr std::uint32_t alreadyOwner = 4;

} // namespace

BusConnection::BusConnection (std::string wellKnownName, std::function<void (sdbus::IConnection&)> setUp,
                              std::function<void (const std::string&)> failed)
    : wakeFd (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (wakeFd < 0)
    {
        failed ("no event descriptor");
        return;
    }

    dispatcher = std::thread ([this, name = std::move (wellKnownName), setUp = std::move (setUp),
                               failed = std::move (failed)] { run (name, setUp, failed); });
}

BusConnection::~BusConnection()
{
    // The thread uses bus and wakeFd, so it is joined before either goes; the proxy goes before
    // the connection it was made on.
    stop();
    busDaemon = nullptr;
    bus = nullptr;

    if (wakeFd >= 0)
        close (wakeFd);
}

void BusConnection::stop()
{
    // Not joinable when no thread was started or an earlier stop has joined it, so a repeated call
    // does nothing. The dispatch thread must not call this, as it would be joining itself.
    if (!dispatcher.joinable())
        return;

    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write (wakeFd, &one, sizeof (one));
    dispatcher.join();
    connected.store (false);
}

void BusConnection::run (const std::string& wellKnownName,
                         const std::function<void (sdbus::IConnection&)>& setUp,
                         const std::function<void (const std::string&)>& failed)
{
    try
    {
        bus = connectWithin (Bus::session, connectTimeout, wakeFd);
        bus->setMethodCallTimeout (callTimeout);
        // Objects are registered before the name is asked for, so whoever sees the name appear
        // finds them there.
        setUp (*bus);
        askForName (wellKnownName, failed);
    }
    catch (const sdbus::Error& error)
    {
        // Once stop has written to wakeFd this poll returns 1, and an error met while quitting is
        // not reported.
        pollfd woken{wakeFd, POLLIN, 0};
        if (poll (&woken, 1, 0) == 0)
            failed (error.getMessage());
        return;
    }

    dispatch();
    connected.store (false);
}

void BusConnection::askForName (const std::string& wellKnownName,
                                const std::function<void (const std::string&)>& failed)
{
    busDaemon = sdbus_compat::createProxy (*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    busDaemon->callMethodAsync ("RequestName")
        .onInterface ("org.freedesktop.DBus")
        .withTimeout (callTimeout)
        .withArguments (wellKnownName, doNotQueue)
        .uponReplyInvoke (
            [this, wellKnownName, failed] (sdbus_compat::ReplyError error, std::uint32_t answer)
            {
                // Runs inside dispatch. An answer of 3, say, is neither 1 nor 4, so failed hears
                // that the name is taken.
                if (error)
                    failed (error->getMessage());
                else if (answer != primaryOwner && answer != alreadyOwner)
                    failed (wellKnownName + " is taken");
                else
                    connected.store (true);
            });
}

void BusConnection::dispatch()
{
    try
    {
        for (;;)
        {
            // Messages already read into the library's queue do not make the socket readable
            // again, so the queue is emptied before waiting.
            while (sdbus_compat::processPendingEvent (*bus))
            {
            }

            auto watched = sdbus_compat::pollSetOf (*bus);
            // wakeFd takes the slot after the library's descriptors: with a count of 1 it sits at
            // index 1 and poll is given 2. It is not read here, so a stop written before the poll
            // still ends it.
            auto& wake = watched.descriptors[watched.count];
            wake = {wakeFd, POLLIN, 0};

            if (poll (watched.descriptors.data(), watched.count + 1, watched.timeoutMs) < 0 && errno != EINTR)
                return;

            if ((wake.revents & POLLIN) != 0)
                return;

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
        // The bus has gone away: there is nothing left to dispatch.
    }
}
