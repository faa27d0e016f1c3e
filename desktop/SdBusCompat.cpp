// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/SdBusCompat.h"

namespace sdbus_compat
{

#if QUENARI_SDBUS_CPP_MAJOR >= 2

// Two builds of one set of functions, chosen by QUENARI_SDBUS_CPP_MAJOR, let the services call
// either sdbus-c++ version alike. The first wraps plain strings in the library's name types and
// gathers members in tables until registerAll() hands them over; the second passes strings
// straight on, and members reach the object as they are described. In both, interface() comes
// before the members it covers, and registerAll() comes last.
std::unique_ptr<sdbus::IProxy> createProxy (sdbus::IConnection& connection, const std::string& service,
                                            const std::string& objectPath)
{
    return sdbus::createProxy (connection, sdbus::ServiceName (service), sdbus::ObjectPath (objectPath));
}

std::unique_ptr<sdbus::IObject> createObject (sdbus::IConnection& connection, const std::string& objectPath)
{
    return sdbus::createObject (connection, sdbus::ObjectPath (objectPath));
}

// Returns the error for the caller to throw; thrown from a method handler, as OpenUri does, it
// becomes the D-Bus error reply.
sdbus::Error makeError (const std::string& name, const std::string& message)
{
    return sdbus::Error (sdbus::Error::Name (name), message);
}

void requestName (sdbus::IConnection& connection, const std::string& name)
{
    connection.requestName (sdbus::ServiceName (name));
}

// The signal carries current values, which sd-bus fetches through the property getters during this
// call. A caller must therefore hold no lock the getters take; announceChanges() releases
// stateLock first.
void emitPropertiesChanged (sdbus::IObject& object, const std::string& interface,
                            const std::vector<std::string>& properties)
{
    std::vector<sdbus::PropertyName> names;
    names.reserve (properties.size());
    for (const auto& property : properties)
        names.emplace_back (property);
    object.emitPropertiesChangedSignal (sdbus::InterfaceName (interface), names);
}

bool processPendingEvent (sdbus::IConnection& connection)
{
    return connection.processPendingEvent();
}

PollSet pollSetOf (const sdbus::IConnection& connection)
{
    const auto data = connection.getEventLoopPollData();
    PollSet set;
    // The second descriptor wakes the loop when another thread has queued a message to send.
    set.descriptors[0] = pollfd{data.fd, data.events, 0};
    set.descriptors[1] = pollfd{data.eventFd, POLLIN, 0};
    // Entries 2 and 3 stay free for the loop's own descriptors.
    set.count = 2;
    set.timeoutMs = data.getPollTimeout();
    return set;
}

ObjectInterfaces& ObjectInterfaces::interface (std::string name)
{
    // The newest entry is the one being described: after the root and player interfaces there are
    // two, and further members join the second.
    interfaces.emplace_back (std::move (name), std::vector<sdbus::VTableItem>());
    return *this;
}

std::vector<sdbus::VTableItem>& ObjectInterfaces::current()
{
    // Needs an earlier interface() call, since back() on an empty vector is undefined.
    return interfaces.back().second;
}

void ObjectInterfaces::registerAll()
{
    for (auto& [name, items] : interfaces)
        object.addVTable (std::move (items)).forInterface (sdbus::InterfaceName (name));
    // The tables were moved from, so a later call must not find these entries again.
    interfaces.clear();
}

#else

std::unique_ptr<sdbus::IProxy> createProxy (sdbus::IConnection& connection, const std::string& service,
                                            const std::string& objectPath)
{
    return sdbus::createProxy (connection, service, objectPath);
}

std::unique_ptr<sdbus::IObject> createObject (sdbus::IConnection& connection, const std::string& objectPath)
{
    return sdbus::createObject (connection, objectPath);
}

sdbus::Error makeError (const std::string& name, const std::string& message)
{
    return sdbus::Error (name, message);
}

void requestName (sdbus::IConnection& connection, const std::string& name)
{
    connection.requestName (name);
}

void emitPropertiesChanged (sdbus::IObject& object, const std::string& interface,
                            const std::vector<std::string>& properties)
{
    object.emitPropertiesChangedSignal (interface, properties);
}

bool processPendingEvent (sdbus::IConnection& connection)
{
    return connection.processPendingRequest();
}

PollSet pollSetOf (const sdbus::IConnection& connection)
{
    const auto data = connection.getEventLoopPollData();
    PollSet set;
    set.descriptors[0] = pollfd{data.fd, data.events, 0};
    // Only the bus's descriptor here, so the loop's own start at index 1.
    set.count = 1;
    set.timeoutMs = data.getPollTimeout();
    return set;
}

ObjectInterfaces& ObjectInterfaces::interface (std::string name)
{
    // Touches no object yet; method() and property() pass this name along with each member.
    currentInterface = std::move (name);
    return *this;
}

void ObjectInterfaces::registerAll()
{
    object.finishRegistration();
}

#endif

} // namespace sdbus_compat
