// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/AudioOutput.h"

#include <utility>

// Connects the player to the device manager and passes a failed open, here or in reopen(), to the
// watchdog to retry. fadeOut() stamps the time from which the destructor's wait is measured.
AudioOutput::AudioOutput (juce::AudioSource& source, DeviceWatchdog::StallHandler onStalledDeviceClosed)
    : watchdog (manager, defaultOutput, std::move (onStalledDeviceClosed))
{
    if (!defaultOutput.open (DefaultOutput::firstWaitMs))
        watchdog.retryDefaultOutput (juce::Time::getMillisecondCounterHiRes());

    player.setSource (&source);
    manager.addAudioCallback (&player);
    manager.addAudioCallback (&realtimeAudioThread);
    watchdog.watch();
}

AudioOutput::~AudioOutput()
{
    // The wait comes first because the player must still be registered for the device to play out
    // the fade.
    waitUntilFadePlayed();
    manager.removeAudioCallback (&realtimeAudioThread);
    manager.removeAudioCallback (&player);
    player.setSource (nullptr);
}

bool AudioOutput::reopen()
{
    if (parking.reopen())
        return true;

    watchdog.retryDefaultOutput (juce::Time::getMillisecondCounterHiRes());
    return false;
}

void AudioOutput::check (bool outputNeeded, double nowMs)
{
    watchdog.check (nowMs);
    parking.check (outputNeeded, nowMs);
}

void AudioOutput::fadeOut()
{
    // Only the first fade with a device open sets the time, so repeated calls cannot extend the
    // wait.
    if (fadeStartedMs < 0.0 && manager.getCurrentAudioDevice() != nullptr)
    {
        player.fadeOut();
        fadeStartedMs = juce::Time::getMillisecondCounterHiRes();
    }
}

void AudioOutput::waitUntilFadePlayed() const
{
    // The limit counts from the fade's start: if 200 ms have passed, at most 70 of the 270 remain.
    if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && fadeStartedMs >= 0.0)
        player.waitUntilFadePlayed (*device, fadeStartedMs + longestFadeMs);
}
