#pragma once

#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IProxy.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

/** A connection to the user's session bus, made and dispatched on a thread of its own.

    Connecting, registering objects and taking the name all happen on that thread, and none of it
    waits for the bus without also watching for stop: a bus that is slow to answer, or stopped, never
    holds up the window or a quit. The library's own dispatch thread ends the program when the bus
    goes away (its error escapes the thread); this one notes that the bus is gone and stops, so that
    the application plays on without it. Everything registered on the connection is called on the
    dispatch thread.
*/
class BusConnection
{
public:
    /** Starts connecting. Once connected, setUp registers the objects on the connection, and then
        the well-known name is asked for; if anything fails, failed is told why instead. Both are
        called on the dispatch thread. */
    BusConnection (std::string wellKnownName, std::function<void (sdbus::IConnection&)> setUp,
                   std::function<void (const std::string& whyNot)> failed);

    /** Stops the thread (see stop) and closes the connection. */
    ~BusConnection();

    /** Stops dispatching and waits for the thread, which stops at once whatever the bus does; what
        was registered can be destroyed afterwards. */
    void stop();

    /** True from the moment the connection holds the name until the bus goes away. Any thread. */
    bool isConnected() const { return connected.load(); }

private:
    void run (const std::string& wellKnownName, const std::function<void (sdbus::IConnection&)>& setUp,
              const std::function<void (const std::string&)>& failed);
    void askForName (const std::string& wellKnownName,
                     const std::function<void (const std::string&)>& failed);
    void dispatch();

    std::unique_ptr<sdbus::IConnection> bus;
    // The bus daemon itself, asked for the name without waiting for its answer.
    std::unique_ptr<sdbus::IProxy> busDaemon;
    int wakeFd = -1;
    std::atomic<bool> connected{false};
    std::thread dispatcher;

    BusConnection (const BusConnection&) = delete;
    BusConnection& operator= (const BusConnection&) = delete;
};
