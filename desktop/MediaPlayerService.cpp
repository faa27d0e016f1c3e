// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/MediaPlayerService.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <vector>

namespace
{

const char* const busName = "org.mpris.MediaPlayer2.quenari";
const char* const objectPath = "/org/mpris/MediaPlayer2";
const char* const rootInterface = "org.mpris.MediaPlayer2";
const char* const playerInterface = "org.mpris.MediaPlayer2.Player";

// The session is the one track there is; its id must not change while it plays.
const char* const trackId = "/org/quenari/Quenari/session";

std::map<std::string, sdbus::Variant> metadataOf (const MediaPlayerService::State& state)
{
    std::map<std::string, sdbus::Variant> metadata{
        {"mpris:trackid", sdbus::Variant (sdbus::ObjectPath (trackId))},
        {"xesam:title", sdbus::Variant (state.title)},
        {"xesam:artist", sdbus::Variant (std::vector<std::string>{"Quenari"})},
    };

    if (state.minutes > 0)
    {
        constexpr std::int64_t microsecondsPerMinute = 60'000'000;
        metadata.emplace ("mpris:length", sdbus::Variant (state.minutes * microsecondsPerMinute));
    }

    return metadata;
}

std::string playbackStatusOf (const MediaPlayerService::State& state)
{
    return state.playing ? "Playing" : "Stopped";
}

/** The session's elapsed time in microseconds while it plays; a stopped player stands at the start. */
std::int64_t positionOf (const MediaPlayerService::State& state, double elapsedSeconds)
{
    constexpr double microsecondsPerSecond = 1'000'000.0;
    return state.playing && std::isfinite (elapsedSeconds)
               ? static_cast<std::int64_t> (
                     std::llround (std::max (elapsedSeconds, 0.0) * microsecondsPerSecond))
               : 0;
}

} // namespace

MediaPlayerService::MediaPlayerService (const State& initial, Commands commandsToUse,
                                        std::function<double()> elapsedSecondsToShow)
    : commands (std::move (commandsToUse))
    , elapsedSeconds (std::move (elapsedSecondsToShow))
    , state (initial)
{
    BusConnection::Handlers handlers;
    handlers.setUp = [this] (sdbus::IConnection& connection)
    {
        // A new connection shows the state as it is now; nothing from before it is announced.
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            unannounced.clear();
        }

        player = sdbus_compat::createObject (connection, objectPath);
        sdbus_compat::ObjectInterfaces interfaces (*player);
        describeRootInterface (interfaces);
        describePlayerInterface (interfaces);
        interfaces.registerAll();
    };
    handlers.tearDown = [this] { player = nullptr; };
    handlers.notified = [this] { announceChanges(); };
    handlers.failed = [] (const std::string& whyNot)
    { std::cerr << "quenari: media keys and the desktop's player controls are off (" << whyNot << ")\n"; };
    bus = std::make_unique<BusConnection> (busName, std::move (handlers));
}

MediaPlayerService::~MediaPlayerService()
{
    // Nothing is dispatched once the connection has stopped, which destroys the object with it.
    bus = nullptr;
}

void MediaPlayerService::describeRootInterface (sdbus_compat::ObjectInterfaces& interfaces)
{
    interfaces.interface (rootInterface)
        .method ("Raise", [this] { postCommand (&Commands::raise); })
        .method ("Quit", [this] { postCommand (&Commands::quit); })
        .property ("CanQuit", [] { return true; })
        .property ("CanRaise", [] { return true; })
        .property ("HasTrackList", [] { return false; })
        .property ("Identity", [] { return std::string ("Quenari"); })
        .property ("DesktopEntry", [] { return std::string ("quenari"); })
        .property ("SupportedUriSchemes", [] { return std::vector<std::string>(); })
        .property ("SupportedMimeTypes", [] { return std::vector<std::string>(); });
}

void MediaPlayerService::describePlayerInterface (sdbus_compat::ObjectInterfaces& interfaces)
{
    const auto playsNoFiles = [] (const std::string&)
    { throw sdbus_compat::makeError ("org.freedesktop.DBus.Error.NotSupported", "Quenari plays no files"); };
    const auto volume = [this] { return current().volume; };
    const auto setVolume = [this] (const double& wanted)
    {
        if (!std::isfinite (wanted))
            return;

        const auto limited = std::clamp (wanted, 0.0, 1.0);
        post ([limited] (const Commands& c) { c.setVolume (limited); });
    };

    interfaces.interface (playerInterface)
        .method ("PlayPause", [this] { postCommand (&Commands::playPause); })
        .method ("Play", [this] { postCommand (&Commands::play); })
        .method ("Pause", [this] { postCommand (&Commands::pause); })
        .method ("Stop", [this] { postCommand (&Commands::stop); })
        // A session has no next or previous track and cannot be wound: these do nothing, as the
        // player interface asks of a player that says it cannot.
        .method ("Next", [] {})
        .method ("Previous", [] {})
        .method ("Seek", [] (std::int64_t) {})
        .method ("SetPosition", [] (const sdbus::ObjectPath&, std::int64_t) {})
        .method ("OpenUri", playsNoFiles)
        .property ("PlaybackStatus", [this] { return playbackStatusOf (current()); })
        // Seeking is not offered, so the position only ever moves with the session and Seeked is
        // never sent; the desktop reads it when it wants it.
        .property ("Position", [this] { return positionOf (current(), elapsedSeconds()); })
        .property ("Metadata", [this] { return metadataOf (current()); })
        .property ("Volume", volume, setVolume)
        .property ("Rate", [] { return 1.0; })
        .property ("MinimumRate", [] { return 1.0; })
        .property ("MaximumRate", [] { return 1.0; });

    for (const auto* capability : {"CanPlay", "CanPause", "CanControl"})
        interfaces.property (capability, [] { return true; });

    for (const auto* capability : {"CanGoNext", "CanGoPrevious", "CanSeek"})
        interfaces.property (capability, [] { return false; });
}

void MediaPlayerService::post (std::function<void (const Commands&)> command)
{
    juce::MessageManager::callAsync (
        [target = self, command = std::move (command)]
        {
            if (target != nullptr)
                command (target->commands);
        });
}

void MediaPlayerService::postCommand (Command command)
{
    post ([command] (const Commands& c) { (c.*command)(); });
}

MediaPlayerService::State MediaPlayerService::current() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return state;
}

void MediaPlayerService::publish (const State& next)
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        const auto changed = [this] (const char* property)
        {
            if (std::find (unannounced.begin(), unannounced.end(), property) == unannounced.end())
                unannounced.emplace_back (property);
        };

        if (next.playing != state.playing)
            changed ("PlaybackStatus");

        if (next.title != state.title || next.minutes != state.minutes)
            changed ("Metadata");

        if (next.volume != state.volume)
            changed ("Volume");

        state = next;

        if (unannounced.empty())
            return;
    }

    // The object belongs to the dispatch thread, which may be making it anew.
    bus->notify();
}

void MediaPlayerService::announceChanges()
{
    std::vector<std::string> changed;

    {
        const std::lock_guard<std::mutex> hold (stateLock);
        changed.swap (unannounced);
    }

    if (changed.empty() || player == nullptr)
        return;

    try
    {
        sdbus_compat::emitPropertiesChanged (*player, playerInterface, changed);
    }
    catch (const sdbus::Error&)
    {
        // The bus went away; the controls come back with the next connection.
    }
}
