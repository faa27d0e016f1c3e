// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BusConnect.h"

#include "desktop/BoundedThread.h"
#include "desktop/SdBusCompat.h"

#include <mutex>
#include <string>

namespace
{

/** What the attempt hands back; shared, since the attempt may outlive the wait for it. */
struct Attempt
{
    std::mutex lock;
    std::unique_ptr<sdbus::IConnection> connection;
    std::string error;
};

} // namespace

// The worker leaves either a connection or an error text in the shared Attempt, and the caller
// turns a missing connection into an exception on its own thread.
std::unique_ptr<sdbus::IConnection> connectWithin (Bus bus, std::chrono::milliseconds timeout,
                                                   int interruptFd)
{
    const auto attempt = std::make_shared<Attempt>();

    BoundedThread connecting (
        [attempt, bus] (BoundedThread::Owner&)
        {
            try
            {
                // Made without the lock, which guards only the handover, because this call can
                // block for a long time.
                auto made = bus == Bus::session ? sdbus::createSessionBusConnection()
                                                : sdbus::createSystemBusConnection();
                const std::lock_guard<std::mutex> hold (attempt->lock);
                attempt->connection = std::move (made);
            }
            catch (const sdbus::Error& error)
            {
                const std::lock_guard<std::mutex> hold (attempt->lock);
                attempt->error = error.getMessage();
            }
        });

    // An interrupted wait ends here too, with the same error as a timeout. A connection made later
    // stays in the Attempt and is destroyed with it when the worker lets go.
    if (!connecting.finishWithin (timeout, interruptFd))
        throw sdbus_compat::makeError ("org.freedesktop.DBus.Error.Timeout",
                                       "the bus did not answer within " + std::to_string (timeout.count()) +
                                           " ms");

    const std::lock_guard<std::mutex> hold (attempt->lock);

    if (attempt->connection == nullptr)
        throw sdbus_compat::makeError ("org.freedesktop.DBus.Error.Failed", attempt->error);

    // The move must be written out, since this is a member of the Attempt and not a local
    // variable.
    return std::move (attempt->connection);
}
