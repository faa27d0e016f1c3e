// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopIntegration.h"

#include "engine/MeditationEngine.h"
#include "engine/SessionRemote.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

// Ties one session to the desktop in both directions. Commands from the media player become
// presses of the session's button or moves of its slider, and each summary change is passed on to
// the sleep inhibitor and the player. A session that is finishing counts as playing throughout.
bool isPlaying (int sessionState)
{
    return sessionState == MeditationEngine::running || sessionState == MeditationEngine::finishing;
}

MediaPlayerService::State playerStateOf (const SessionRemote::Summary& summary)
{
    return {isPlaying (summary.state), summary.soundName, summary.minutes, summary.volume};
}

MediaPlayerService::Commands playerCommands (SessionRemote& session, std::function<void()> raiseWindow)
{
    MediaPlayerService::Commands commands;
    commands.playPause = [&session] { session.pressStartButton(); };
    commands.play = [&session]
    {
        // The button toggles, so without this check a Play during a running session would stop it.
        if (!isPlaying (session.summary().state))
            session.pressStartButton();
    };
    // The button stops a running session and does nothing while one is finishing.
    commands.pause = [&session]
    {
        if (isPlaying (session.summary().state))
            session.pressStartButton();
    };
    commands.stop = commands.pause;
    commands.raise = std::move (raiseWindow);
    commands.quit = [] { juce::JUCEApplication::getInstance()->systemRequestedQuit(); };
    // The player's volume is a fraction and the slider's a percentage: 0.5 moves it to 50.
    commands.setVolume = [&session] (double volume) { session.moveVolumeSlider (volume * 100.0); };
    return commands;
}

} // namespace

DesktopIntegration::DesktopIntegration (SessionRemote& sessionToShow, RealtimeAudioThread& audioThread,
                                        std::function<void()> raiseWindow)
    : session (sessionToShow)
    , mediaPlayer (playerStateOf (session.summary()), playerCommands (session, std::move (raiseWindow)),
                   [&sessionToShow] { return sessionToShow.elapsedSeconds(); })
    , realtimeKit (audioThread)
{
    // Set in the body, once the members that sessionChanged uses have been built.
    session.onSummaryChange = [this] { sessionChanged(); };
}

DesktopIntegration::~DesktopIntegration()
{
    // Runs before the members are destroyed, so no later change can call into an object that is
    // gone.
    session.onSummaryChange = nullptr;
}

void DesktopIntegration::sessionChanged()
{
    const auto summary = session.summary();
    // From the first block of a session until it has ended, also during its fade-out.
    sleepInhibitor.setHeld (isPlaying (summary.state));
    mediaPlayer.publish (playerStateOf (summary));
}
