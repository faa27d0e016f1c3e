#include "app/BusConnection.h"

#include "app/SdBusCompat.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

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
    stop();
    bus = nullptr;

    if (wakeFd >= 0)
        close (wakeFd);
}

void BusConnection::stop()
{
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
        bus = sdbus::createSessionBusConnection();
        bus->setMethodCallTimeout (std::chrono::seconds (2));
        sdbus_compat::requestName (*bus, wellKnownName);
        setUp (*bus);
    }
    catch (const sdbus::Error& error)
    {
        failed (error.getMessage());
        return;
    }

    connected.store (true);
    dispatch();
    connected.store (false);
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
