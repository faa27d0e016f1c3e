// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <utility>
#include <vector>

/** The few places where sdbus-c++ 1 (Debian 12) and sdbus-c++ 2 (Debian 13) differ, so that the
    services are written once against both. Version 2 names buses, paths and interfaces with types of
    their own, builds an object's interfaces as tables, and wakes a hand-written event loop through a
    descriptor of its own besides the bus's. QUENARI_SDBUS_CPP_MAJOR is the version found at
    configure time. */
namespace sdbus_compat
{

/** What an asynchronous call's reply handler is given first: empty, or the call's error. */
#if QUENARI_SDBUS_CPP_MAJOR >= 2
using ReplyError = std::optional<sdbus::Error>;
#else
using ReplyError = const sdbus::Error*;
#endif

std::unique_ptr<sdbus::IProxy> createProxy (sdbus::IConnection&, const std::string& service,
                                            const std::string& objectPath);

std::unique_ptr<sdbus::IObject> createObject (sdbus::IConnection&, const std::string& objectPath);

sdbus::Error makeError (const std::string& name, const std::string& message);

void requestName (sdbus::IConnection&, const std::string& name);

void emitPropertiesChanged (sdbus::IObject&, const std::string& interface,
                            const std::vector<std::string>& properties);

/** Dispatches one pending message or event; true if there may be more. */
bool processPendingEvent (sdbus::IConnection&);

/** What a hand-written event loop polls for the connection, and for how long at most. */
struct PollSet
{
    /** The connection's descriptors, count of them, with room after them for two of the loop's own. */
    std::array<pollfd, 4> descriptors{};
    std::size_t count = 0;
    int timeoutMs = -1;
};

PollSet pollSetOf (const sdbus::IConnection&);

/** The interfaces of one object, registered together once all are described. */
class ObjectInterfaces
{
public:
    explicit ObjectInterfaces (sdbus::IObject& objectToRegisterOn)
        : object (objectToRegisterOn)
    {
    }

    /** Starts describing the next interface; what follows belongs to it. */
    ObjectInterfaces& interface (std::string name);

    template <typename Callback>
    ObjectInterfaces& method (const std::string& name, Callback&& callback)
    {
#if QUENARI_SDBUS_CPP_MAJOR >= 2
        current().emplace_back (
            sdbus::registerMethod (name).implementedAs (std::forward<Callback> (callback)));
#else
        object.registerMethod (name)
            .onInterface (currentInterface)
            .implementedAs (std::forward<Callback> (callback));
#endif
        return *this;
    }

    template <typename Getter>
    ObjectInterfaces& property (const std::string& name, Getter&& getter)
    {
#if QUENARI_SDBUS_CPP_MAJOR >= 2
        current().emplace_back (sdbus::registerProperty (name).withGetter (std::forward<Getter> (getter)));
#else
        object.registerProperty (name)
            .onInterface (currentInterface)
            .withGetter (std::forward<Getter> (getter));
#endif
        return *this;
    }

    template <typename Getter, typename Setter>
    ObjectInterfaces& property (const std::string& name, Getter&& getter, Setter&& setter)
    {
#if QUENARI_SDBUS_CPP_MAJOR >= 2
        current().emplace_back (sdbus::registerProperty (name)
                                    .withGetter (std::forward<Getter> (getter))
                                    .withSetter (std::forward<Setter> (setter)));
#else
        object.registerProperty (name)
            .onInterface (currentInterface)
            .withGetter (std::forward<Getter> (getter))
            .withSetter (std::forward<Setter> (setter));
#endif
        return *this;
    }

    /** Puts every interface described on the bus. */
    void registerAll();

private:
    sdbus::IObject& object;

#if QUENARI_SDBUS_CPP_MAJOR >= 2
    std::vector<sdbus::VTableItem>& current();
    std::vector<std::pair<std::string, std::vector<sdbus::VTableItem>>> interfaces;
#else
    // Version 1 registers each member at once and the object as a whole at the end.
    std::string currentInterface;
#endif
};

} // namespace sdbus_compat
