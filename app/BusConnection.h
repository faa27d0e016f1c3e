#pragma once

#include <sdbus-c++/IConnection.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

/** A connection to the user's session bus, made and dispatched on a thread of its own.

    Connecting, taking the name and registering objects all happen on that thread, so a bus that is
    slow to answer never holds up the window. The library's own dispatch thread ends the program when
    the bus goes away (its error escapes the thread); this one notes that the bus is gone and stops,
    so that the application plays on without it. Everything registered on the connection is called on
    the dispatch thread.
*/
class BusConnection
{
public:
    /** Starts connecting. Once the connection holds the well-known name, setUp registers the objects
        on it; if anything fails, failed is told why instead. Both are called on the dispatch thread. */
    BusConnection (std::string wellKnownName, std::function<void (sdbus::IConnection&)> setUp,
                   std::function<void (const std::string& whyNot)> failed);

    /** Stops the thread (see stop) and closes the connection. */
    ~BusConnection();

    /** Stops dispatching and waits for the thread; what was registered can be destroyed afterwards. */
    void stop();

    /** True from the end of setUp until the bus goes away. Any thread. */
    bool isConnected() const { return connected.load(); }

private:
    void run (const std::string& wellKnownName, const std::function<void (sdbus::IConnection&)>& setUp,
              const std::function<void (const std::string&)>& failed);
    void dispatch();

    std::unique_ptr<sdbus::IConnection> bus;
    int wakeFd = -1;
    std::atomic<bool> connected{false};
    std::thread dispatcher;

    BusConnection (const BusConnection&) = delete;
    BusConnection& operator= (const BusConnection&) = delete;
};
