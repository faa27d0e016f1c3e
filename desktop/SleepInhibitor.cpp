// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SleepInhibitor.h"

#include "desktop/BusConnect.h"
#include "desktop/SdBusCompat.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace
{

const std::string reason ("A meditation session is playing");

// A desktop portal or login manager, or its bus, that does not answer within this long is taken as
// absent.
constexpr std::chrono::seconds callTimeout{3};

// The portal's flag for suspending; idling (8) stays allowed, so the screen still dims and locks.
constexpr std::uint32_t inhibitSuspend = 4;

/** One inhibitor in force; letting it go is destroying it. Used on the worker thread only. */
class Hold
{
public:
    virtual ~Hold() = default;
};

/** A request of the desktop portal, held while the connection that made it stays open. */
class PortalHold : public Hold
{
public:
    PortalHold()
        : bus (connectWithin (Bus::session, callTimeout))
    {
        const auto portal = sdbus_compat::createProxy (*bus, "org.freedesktop.portal.Desktop",
                                                       "/org/freedesktop/portal/desktop");
        portal->callMethod ("Inhibit")
            .onInterface ("org.freedesktop.portal.Inhibit")
            .withTimeout (callTimeout)
            .withArguments (std::string(), inhibitSuspend,
                            std::map<std::string, sdbus::Variant>{{"reason", sdbus::Variant (reason)}})
            .storeResultsTo (request);
    }

    ~PortalHold() override
    {
        try
        {
            const auto proxy = sdbus_compat::createProxy (*bus, "org.freedesktop.portal.Desktop", request);
            proxy->callMethod ("Close")
                .onInterface ("org.freedesktop.portal.Request")
                .withTimeout (callTimeout)
                .storeResultsTo();
        }
        catch (const sdbus::Error&)
        {
            // The portal, or the bus, has gone: it lets go of the request with our connection.
        }
    }

private:
    std::unique_ptr<sdbus::IConnection> bus;
    sdbus::ObjectPath request;
};

/** The login manager's inhibitor: a file descriptor that holds it until it is closed. */
class LoginManagerHold : public Hold
{
public:
    LoginManagerHold()
    {
        const auto bus = connectWithin (Bus::system, callTimeout);
        const auto manager =
            sdbus_compat::createProxy (*bus, "org.freedesktop.login1", "/org/freedesktop/login1");
        manager->callMethod ("Inhibit")
            .onInterface ("org.freedesktop.login1.Manager")
            .withTimeout (callTimeout)
            .withArguments (std::string ("sleep"), std::string ("Quenari"), reason, std::string ("block"))
            .storeResultsTo (inhibitor);
    }

private:
    sdbus::UnixFd inhibitor;
};

std::unique_ptr<Hold> takeHold (bool& toldOfNone)
{
    std::string portalError, loginManagerError;

    try
    {
        return std::make_unique<PortalHold>();
    }
    catch (const sdbus::Error& error)
    {
        portalError = error.getMessage();
    }

    try
    {
        return std::make_unique<LoginManagerHold>();
    }
    catch (const sdbus::Error& error)
    {
        loginManagerError = error.getMessage();
    }

    if (!toldOfNone)
    {
        std::cerr << "quenari: nothing keeps the computer awake during sessions (desktop portal: "
                  << portalError << "; login manager: " << loginManagerError << ")\n";
        toldOfNone = true;
    }

    return nullptr;
}

} // namespace

SleepInhibitor::SleepInhibitor()
    : wish (std::make_shared<Wish>())
    , worker ([shared = wish] (BoundedThread::Owner&) { run (*shared); })
{
}

SleepInhibitor::~SleepInhibitor()
{
    {
        const std::lock_guard<std::mutex> hold (wish->lock);
        wish->quitting = true;
    }

    wish->changed.notify_one();
    worker.finishWithin (busWorkerPatienceAtQuit);
}

void SleepInhibitor::setHeld (bool held)
{
    {
        const std::lock_guard<std::mutex> hold (wish->lock);

        if (wish->held == held)
            return;

        wish->held = held;
    }

    wish->changed.notify_one();
}

void SleepInhibitor::run (Wish& wish)
{
    std::unique_ptr<Hold> hold;
    // Whether a hold was asked for since the last letting go, taken or not: where nothing can hold,
    // the next try waits for the next session.
    bool tried = false;
    bool toldOfNone = false;

    for (;;)
    {
        bool holdWanted = false;

        {
            std::unique_lock<std::mutex> waiting (wish.lock);
            wish.changed.wait (waiting, [&] { return wish.quitting || wish.held != tried; });

            if (wish.quitting)
                break;

            holdWanted = wish.held;
        }

        if (holdWanted)
            hold = takeHold (toldOfNone);
        else
            hold = nullptr;

        tried = holdWanted;
    }

    hold = nullptr;
}
