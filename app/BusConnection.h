#pragma once

#include <sdbus-c++/IConnection.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

/** A connection to the user's session bus whose incoming calls are dispatched on a thread of its own.

    The library's own dispatch thread ends the program when the bus goes away (its error escapes the
    thread); this one notes that the bus is gone and stops, so that the application plays on without
    it. Everything registered on the connection is called on the dispatch thread.
*/
class BusConnection
{
public:
    /** Connects to the session bus and takes the well-known name. Returns null, with the reason in
        whyNot, if there is no session bus or the name is taken. Message thread. */
    static std::unique_ptr<BusConnection> openSession (const std::string& wellKnownName, std::string& whyNot);

    /** Stops the dispatch thread and waits for it, then closes the connection. */
    ~BusConnection();

    /** The connection, for registering objects before start() and emitting signals afterwards. */
    sdbus::IConnection& connection() { return *bus; }

    /** Starts dispatching incoming calls. */
    void start();

    /** False once the bus has gone away. Any thread. */
    bool isConnected() const { return connected.load(); }

private:
    explicit BusConnection (std::unique_ptr<sdbus::IConnection>);

    void dispatch();

    std::unique_ptr<sdbus::IConnection> bus;
    int wakeFd = -1;
    std::atomic<bool> connected{true};
    std::thread dispatcher;

    BusConnection (const BusConnection&) = delete;
    BusConnection& operator= (const BusConnection&) = delete;
};
