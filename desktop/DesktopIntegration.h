#pragma once

#include "desktop/MediaPlayerService.h"
#include "desktop/RealtimeKit.h"
#include "desktop/SleepInhibitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MeditationView;

/** Connects the window to the desktop: the media keys and the desktop's player controls act on the
    session as the Start/Stop button and the volume slider do, and show what the view shows; the
    computer does not suspend while a session plays; and rtkit is asked for the real-time scheduling
    that the audio thread may not take itself. Lives on the message thread, inside the lifetime
    of the window and its view. */
class DesktopIntegration
{
public:
    DesktopIntegration (juce::DocumentWindow& window, MeditationView& view);
    ~DesktopIntegration();

private:
    void sessionChanged();

    MeditationView& view;
    SleepInhibitor sleepInhibitor;
    MediaPlayerService mediaPlayer;
    RealtimeKit realtimeKit;

    JUCE_DECLARE_NON_COPYABLE (DesktopIntegration)
};
