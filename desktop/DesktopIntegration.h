// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/MediaPlayerService.h"
#include "desktop/RealtimeKit.h"
#include "desktop/SleepInhibitor.h"

#include <functional>

class RealtimeAudioThread;
class SessionRemote;

/** Connects a session to the desktop: the media keys and the desktop's player controls act on the
    session as the Start/Stop button and the volume slider do, and show what the session shows; the
    computer does not suspend while a session plays; and rtkit is asked for the real-time scheduling
    that the audio thread may not take itself. Lives on the message thread, inside the lifetime of the
    session and the audio thread. */
class DesktopIntegration
{
public:
    /** raiseWindow brings the session's window to the front, as the desktop's Raise asks. */
    DesktopIntegration (SessionRemote& session, RealtimeAudioThread& audioThread,
                        std::function<void()> raiseWindow);
    ~DesktopIntegration();

private:
    void sessionChanged();

    SessionRemote& session;
    SleepInhibitor sleepInhibitor;
    MediaPlayerService mediaPlayer;
    RealtimeKit realtimeKit;

    DesktopIntegration (const DesktopIntegration&) = delete;
    DesktopIntegration& operator= (const DesktopIntegration&) = delete;
};
