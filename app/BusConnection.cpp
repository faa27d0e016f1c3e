#include "app/BusConnection.h"

#include <sdbus-c++/Error.h>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

std::unique_ptr<BusConnection> BusConnection::openSession (const std::string& wellKnownName,
                                                           std::string& whyNot)
{
    try
    {
        auto bus = sdbus::createSessionBusConnection();
        bus->requestName (wellKnownName);
        return std::unique_ptr<BusConnection> (new BusConnection (std::move (bus)));
    }
    catch (const sdbus::Error& error)
    {
        whyNot = error.getMessage();
        return nullptr;
    }
}

BusConnection::BusConnection (std::unique_ptr<sdbus::IConnection> connectionToUse)
    : bus (std::move (connectionToUse))
    , wakeFd (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

BusConnection::~BusConnection()
{
    if (dispatcher.joinable())
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write (wakeFd, &one, sizeof (one));
        dispatcher.join();
    }

    if (wakeFd >= 0)
        close (wakeFd);
}

void BusConnection::start()
{
    if (wakeFd >= 0 && !dispatcher.joinable())
        dispatcher = std::thread ([this] { dispatch(); });
}

void BusConnection::dispatch()
{
    try
    {
        for (;;)
        {
            while (bus->processPendingRequest())
            {
            }

            const auto pollData = bus->getEventLoopPollData();
            pollfd watched[] = {{pollData.fd, pollData.events, 0}, {wakeFd, POLLIN, 0}};

            if (poll (watched, 2, pollData.getPollTimeout()) < 0 && errno != EINTR)
                break;

            if ((watched[1].revents & POLLIN) != 0)
                return;

            if ((watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            {
                // Whatever the bus sent before it hung up is still delivered.
                while (bus->processPendingRequest())
                {
                }
                break;
            }
        }
    }
    catch (const sdbus::Error&)
    {
        // The bus has gone away: there is nothing left to dispatch.
    }

    connected.store (false);
}
