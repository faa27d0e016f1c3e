// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IProxy.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

/** A connection to the user's session bus, made and dispatched on a thread of its own, and made
    again whenever the bus goes away, so that what it offers comes back when the bus does.

    Connecting, registering objects and taking the name all happen on that thread, and none of it
    waits for the bus without also watching for stop: a bus that is slow to answer, or stopped, never
    holds up the window or a quit. The library's own dispatch thread ends the program when the bus
    goes away (its error escapes the thread); this one notes that the bus is gone and tries again a
    moment later, while the application plays on without it.
*/
class BusConnection
{
public:
    /** What is done with the connection; each is called on the dispatch thread. */
    struct Handlers
    {
        /** Registers the objects on a new connection; the well-known name is asked for after it. */
        std::function<void (sdbus::IConnection&)> setUp;
        /** Destroys what setUp made, before the connection goes. */
        std::function<void()> tearDown;
        /** Does what notify() asked for; only while connected. */
        std::function<void()> notified;
        /** Says why there is no connection; once for each time the bus is missed. */
        std::function<void (const std::string& whyNot)> failed;
    };

    /** Starts connecting. */
    BusConnection (std::string wellKnownName, Handlers);

    /** Stops the thread (see stop) and closes the connection. */
    ~BusConnection();

    /** Stops dispatching and waits for the thread, which stops at once whatever the bus does. */
    void stop();

    /** Has notified called on the dispatch thread soon, if there is a connection. Any thread. */
    void notify();

private:
    void run();
    bool connectAndServe();
    void askForName();
    void dispatch();
    void tearDown();
    /** Waits for duration or for stop; true if stopped. */
    bool stoppedWithin (int milliseconds) const;

    const std::string wellKnownName;
    const Handlers handlers;
    std::unique_ptr<sdbus::IConnection> bus;
    // The bus daemon itself, asked for the name without waiting for its answer.
    std::unique_ptr<sdbus::IProxy> busDaemon;
    bool toldOfFailure = false;
    int stopFd = -1;
    int noticeFd = -1;
    std::thread dispatcher;

    BusConnection (const BusConnection&) = delete;
    BusConnection& operator= (const BusConnection&) = delete;
};
