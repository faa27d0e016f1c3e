#pragma once

#include "app/BusConnection.h"
#include "app/SdBusCompat.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

/** The app as a media player on the session bus (MPRIS, org.mpris.MediaPlayer2.quenari), so that media
    keys, headphone buttons and the desktop's player controls can start and stop a session.

    Calls arrive on the bus connection's dispatch thread. Commands are handed to the message thread;
    properties are answered from the last state the message thread published, so the dispatch thread
    never touches the view or the engine. Without a session bus the service stays silent and the app
    works as before.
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
        player appears on the bus moments later. Message thread. */
    MediaPlayerService (const State& initial, Commands commands);
    ~MediaPlayerService();

    /** Shows a new state; the properties that changed are announced. Message thread. */
    void publish (const State&);

private:
    void describeRootInterface (sdbus_compat::ObjectInterfaces&);
    void describePlayerInterface (sdbus_compat::ObjectInterfaces&);
    void post (std::function<void (const Commands&)> command);
    using Command = std::function<void()> Commands::*;
    void postCommand (Command);
    State current() const;

    Commands commands;
    mutable std::mutex stateLock;
    State state;
    std::unique_ptr<BusConnection> bus;
    // Made on the dispatch thread while the connection is set up.
    std::unique_ptr<sdbus::IObject> player;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MediaPlayerService)
    // Made once here, on the message thread; the dispatch thread only copies it.
    juce::WeakReference<MediaPlayerService> self{this};
};
