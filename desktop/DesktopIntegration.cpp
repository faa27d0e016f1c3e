#include "desktop/DesktopIntegration.h"

#include "ui/MeditationView.h"

namespace
{

bool isPlaying (int sessionState)
{
    return sessionState == MeditationEngine::running || sessionState == MeditationEngine::finishing;
}

MediaPlayerService::State playerStateOf (const MeditationView::Summary& summary)
{
    return {isPlaying (summary.state), summary.soundName.toStdString(), summary.minutes, summary.volume};
}

MediaPlayerService::Commands playerCommands (juce::DocumentWindow& window, MeditationView& view)
{
    MediaPlayerService::Commands commands;
    commands.playPause = [&view] { view.pressStartButton(); };
    commands.play = [&view]
    {
        if (!isPlaying (view.summary().state))
            view.pressStartButton();
    };
    // The button stops a running session and does nothing while one is finishing.
    commands.pause = [&view]
    {
        if (isPlaying (view.summary().state))
            view.pressStartButton();
    };
    commands.stop = commands.pause;
    commands.raise = [&window] { window.toFront (true); };
    commands.quit = [] { juce::JUCEApplication::getInstance()->systemRequestedQuit(); };
    commands.setVolume = [&view] (double volume) { view.moveVolumeSlider (volume * 100.0); };
    return commands;
}

} // namespace

DesktopIntegration::DesktopIntegration (juce::DocumentWindow& window, MeditationView& viewToShow)
    : view (viewToShow)
    , mediaPlayer (playerStateOf (view.summary()), playerCommands (window, view),
                   [&viewToShow] { return viewToShow.elapsedSeconds(); })
    , realtimeKit (view.audioThreadScheduling())
{
    view.onSummaryChange = [this] { sessionChanged(); };
}

DesktopIntegration::~DesktopIntegration()
{
    view.onSummaryChange = nullptr;
}

void DesktopIntegration::sessionChanged()
{
    const auto summary = view.summary();
    // From the first block of a session until it has ended, also during its fade-out.
    sleepInhibitor.setHeld (isPlaying (summary.state));
    mediaPlayer.publish (playerStateOf (summary));
}
