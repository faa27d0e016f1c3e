/*
 * Presents the session as an MPRIS player, with two threads meeting at a locked copy of the state.
 * Incoming commands are posted from the dispatch thread to the message thread, while property
 * reads are answered on the spot from that copy. In the other direction, publish replaces the copy
 * and announces what differs. The player object is made during connection set-up, so publish
 * touches it only after the connection reports that it holds the name.
 */
#include "app/MediaPlayerService.h"

#include <sdbus-c++/Error.h>
#include <sdbus-c++/Types.h>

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

// Title, artist and length travel as one property, so a change to any of them is announced as
// "Metadata". The variants carry the D-Bus types MPRIS lays down: an object path for the id, a
// list for the artist and a 64-bit integer for the length.
std::map<std::string, sdbus::Variant> metadataOf (const MediaPlayerService::State& state)
{
    std::map<std::string, sdbus::Variant> metadata{
        {"mpris:trackid", sdbus::Variant (sdbus::ObjectPath (trackId))},
        {"xesam:title", sdbus::Variant (state.title)},
        {"xesam:artist", sdbus::Variant (std::vector<std::string>{"Quenari"})},
    };

    // Without a limit the length is left out, as an entry of 0 would claim a track of no length. A
    // session of 60 minutes gives 3,600,000,000 microseconds, too much for 32 bits, hence the
    // 64-bit factor.
    if (state.minutes > 0)
    {
        constexpr std::int64_t microsecondsPerMinute = 60'000'000;
        metadata.emplace ("mpris:length", sdbus::Variant (state.minutes * microsecondsPerMinute));
    }

    return metadata;
}

// MPRIS also knows "Paused", but State has just the one flag, so whatever is not playing reads as
// "Stopped".
std::string playbackStatusOf (const MediaPlayerService::State& state)
{
    return state.playing ? "Playing" : "Stopped";
}

} // namespace

MediaPlayerService::MediaPlayerService (const State& initial, Commands commandsToUse)
    : commands (std::move (commandsToUse))
    , state (initial)
{
    // The dispatch thread may run the set-up before this assignment is done, so the set-up uses
    // the connection it is handed and not bus. The other members, self included, are already built
    // when the constructor's body starts.
    bus = std::make_unique<BusConnection> (
        busName,
        [this] (sdbus::IConnection& connection)
        {
            player = sdbus::createObject (connection, objectPath);
            registerRootInterface();
            registerPlayerInterface();
            // Nothing registered above is visible on the bus until this call, which therefore
            // comes last.
            player->finishRegistration();
        },
        [] (const std::string& whyNot) {
            std::cerr << "quenari: media keys and the desktop's player controls are off (" << whyNot << ")\n";
        });
}

MediaPlayerService::~MediaPlayerService()
{
    // Nothing is dispatched once the connection has stopped; the object goes before the connection.
    bus->stop();
    player = nullptr;
    bus = nullptr;
}

// The handlers post and return, so a caller has its reply without waiting for the command to be
// carried out.
void MediaPlayerService::registerRootInterface()
{
    player->registerMethod ("Raise")
        .onInterface (rootInterface)
        .implementedAs ([this] { postCommand (&Commands::raise); });
    player->registerMethod ("Quit")
        .onInterface (rootInterface)
        .implementedAs ([this] { postCommand (&Commands::quit); });

    player->registerProperty ("CanQuit").onInterface (rootInterface).withGetter ([] { return true; });
    player->registerProperty ("CanRaise").onInterface (rootInterface).withGetter ([] { return true; });
    player->registerProperty ("HasTrackList").onInterface (rootInterface).withGetter ([] { return false; });
    player->registerProperty ("Identity")
        .onInterface (rootInterface)
        .withGetter ([] { return std::string ("Quenari"); });
    player->registerProperty ("DesktopEntry")
        .onInterface (rootInterface)
        .withGetter ([] { return std::string ("quenari"); });
    // Both lists are empty, in keeping with OpenUri, which refuses whatever it is given.
    player->registerProperty ("SupportedUriSchemes")
        .onInterface (rootInterface)
        .withGetter ([] { return std::vector<std::string>(); });
    player->registerProperty ("SupportedMimeTypes")
        .onInterface (rootInterface)
        .withGetter ([] { return std::vector<std::string>(); });
}

void MediaPlayerService::registerPlayerInterface()
{
    player->registerMethod ("PlayPause")
        .onInterface (playerInterface)
        .implementedAs ([this] { postCommand (&Commands::playPause); });
    player->registerMethod ("Play")
        .onInterface (playerInterface)
        .implementedAs ([this] { postCommand (&Commands::play); });
    player->registerMethod ("Pause")
        .onInterface (playerInterface)
        .implementedAs ([this] { postCommand (&Commands::pause); });
    player->registerMethod ("Stop")
        .onInterface (playerInterface)
        .implementedAs ([this] { postCommand (&Commands::stop); });

    // A session has no next or previous track and cannot be wound: these do nothing, as the player
    // interface asks of a player that says it cannot.
    player->registerMethod ("Next").onInterface (playerInterface).implementedAs ([] {});
    player->registerMethod ("Previous").onInterface (playerInterface).implementedAs ([] {});
    // The library derives the D-Bus signature from the handler's parameters, so they stay although
    // they are unused; without them a proper Seek call would not match.
    player->registerMethod ("Seek").onInterface (playerInterface).implementedAs ([] (std::int64_t) {});
    player->registerMethod ("SetPosition")
        .onInterface (playerInterface)
        .implementedAs ([] (const sdbus::ObjectPath&, std::int64_t) {});
    player->registerMethod ("OpenUri")
        .onInterface (playerInterface)
        .implementedAs (
            [] (const std::string&)
            { throw sdbus::Error ("org.freedesktop.DBus.Error.NotSupported", "Quenari plays no files"); });

    player->registerProperty ("PlaybackStatus")
        .onInterface (playerInterface)
        .withGetter ([this] { return playbackStatusOf (current()); });
    player->registerProperty ("Metadata")
        .onInterface (playerInterface)
        .withGetter ([this] { return metadataOf (current()); });
    // The setter leaves state alone: the new volume shows once the message thread has applied and
    // published it, so a read straight after a write may still give the old value.
    player->registerProperty ("Volume")
        .onInterface (playerInterface)
        .withGetter ([this] { return current().volume; })
        .withSetter (
            [this] (const double& volume)
            {
                // A NaN would pass through clamp unchanged, since its comparisons are all false.
                // Of the finite values, 1.7 becomes 1.0 and -0.2 becomes 0.0.
                if (!std::isfinite (volume))
                    return;

                const auto limited = std::clamp (volume, 0.0, 1.0);
                post ([limited] (const Commands& c) { c.setVolume (limited); });
            });
    // Equal minimum and maximum tell the desktop that the speed is fixed. These properties have no
    // setter, so they are read-only on the bus.
    player->registerProperty ("Rate").onInterface (playerInterface).withGetter ([] { return 1.0; });
    player->registerProperty ("MinimumRate").onInterface (playerInterface).withGetter ([] { return 1.0; });
    player->registerProperty ("MaximumRate").onInterface (playerInterface).withGetter ([] { return 1.0; });

    for (const auto* capability : {"CanPlay", "CanPause", "CanControl"})
        player->registerProperty (capability).onInterface (playerInterface).withGetter ([] { return true; });

    for (const auto* capability : {"CanGoNext", "CanGoPrevious", "CanSeek"})
        player->registerProperty (capability).onInterface (playerInterface).withGetter ([] { return false; });
}

// Carries a command from the dispatch thread to the message thread. The weak reference is copied
// here but tested only when the task runs, so a task still queued when the service is destroyed
// does nothing. That test holds only if the service is destroyed on the message thread too.
void MediaPlayerService::post (std::function<void (const Commands&)> command)
{
    juce::MessageManager::callAsync (
        [target = self, command = std::move (command)]
        {
            if (target != nullptr)
                command (target->commands);
        });
}

// The member pointer picks the function at the time of the call, so one helper serves all commands
// without arguments. That function must be set, as calling an empty std::function throws.
void MediaPlayerService::postCommand (std::function<void()> Commands::*command)
{
    post ([command] (const Commands& c) { (c.*command)(); });
}

// Returns a copy, so the lock is not held while a reply is built. Each property read takes its own
// copy, and two reads may fall on either side of a publish.
MediaPlayerService::State MediaPlayerService::current() const
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return state;
}

void MediaPlayerService::publish (const State& next)
{
    // Going from 0.5 to 0.7 in volume alone gives just "Volume"; publishing an equal state gives
    // an empty list and no signal.
    std::vector<std::string> changed;

    {
        const std::lock_guard<std::mutex> hold (stateLock);

        if (next.playing != state.playing)
            changed.emplace_back ("PlaybackStatus");

        if (next.title != state.title || next.minutes != state.minutes)
            changed.emplace_back ("Metadata");

        if (next.volume != state.volume)
            changed.emplace_back ("Volume");

        // Stored even while there is no connection, so that the getters answer with the latest
        // state once the bus is there.
        state = next;
    }

    // The object is made on the dispatch thread; it is there to use once the connection says so.
    if (changed.empty() || !bus->isConnected())
        return;

    try
    {
        // The signal carries the new values, which the library fetches through the getters. Those
        // take stateLock, so emitting inside the block above would deadlock.
        player->emitPropertiesChangedSignal (playerInterface, changed);
    }
    catch (const sdbus::Error&)
    {
        // The bus went away; the controls have gone with it.
    }
}
