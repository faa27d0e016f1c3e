// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/BusConnection.h"
#include "desktop/SdBusCompat.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/** The app as a media player on the session bus (MPRIS, org.mpris.MediaPlayer2.quenari), so that media
    keys, headphone buttons and the desktop's player controls can start and stop a session.

    Calls arrive on the bus connection's dispatch thread. Commands are handed to the message thread;
    properties are answered from the last state the message thread published, and the position from
    the engine's clock, an atomic, so the dispatch thread never touches the view. Without a session
    bus the service stays silent and the app works as before; when the bus comes back, so does the
    player.
*/
class MediaPlayerService
{
public:
    /** What the desktop's controls show. */
    struct State
    {
        bool playing = false;
        std::string title;
        /** Session length; 0 for no limit. */
        int minutes = 0;
        /** The volume slider's value, 0 to 1. */
        double volume = 0.0;
    };

    /** What the desktop's controls ask for; each is called on the message thread. */
    struct Commands
    {
        std::function<void()> playPause, play, pause, stop, raise, quit;
        /** With a volume already limited to 0 to 1. */
        std::function<void (double)> setVolume;
    };

    /** Offers the player on the session bus, showing the initial state; returns at once, and the
        player appears on the bus moments later, and again whenever the bus comes back. elapsedSeconds
        gives the session's elapsed time; it is called on the bus's dispatch thread. Message thread. */
    MediaPlayerService (const State& initial, Commands commands, std::function<double()> elapsedSeconds);
    ~MediaPlayerService();

    /** Shows a new state; the properties that changed are announced. Message thread. */
    void publish (const State&);

private:
    void describeRootInterface (sdbus_compat::ObjectInterfaces&);
    void describePlayerInterface (sdbus_compat::ObjectInterfaces&);
    void announceChanges();
    void post (std::function<void (const Commands&)> command);
    using Command = std::function<void()> Commands::*;
    void postCommand (Command);
    State current() const;

    Commands commands;
    const std::function<double()> elapsedSeconds;
    mutable std::mutex stateLock;
    State state;
    // Properties whose change the dispatch thread has still to announce.
    std::vector<std::string> unannounced;
    // Made, used and destroyed on the dispatch thread, with each connection.
    std::unique_ptr<sdbus::IObject> player;
    std::unique_ptr<BusConnection> bus;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MediaPlayerService)
    // Made once here, on the message thread; the dispatch thread only copies it.
    juce::WeakReference<MediaPlayerService> self{this};
};
