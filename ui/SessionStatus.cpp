// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SessionStatus.h"

#include "engine/MeditationEngine.h"

#include <cmath>

namespace
{

// Minutes are not carried into hours: 90 minutes at the start reads "90:00 remaining". Once the
// elapsed time passes the length, it stays at "0:00".
juce::String remainingTime (int minutes, double elapsedSeconds)
{
    // Rounded up, so that 0:00 appears only when no time is left: 10 minutes less 0.4 s is 599.6,
    // shown as 10:00.
    const auto remaining = std::ceil (minutes * 60.0 - elapsedSeconds);
    // Also catches a NaN, which would make the conversion below undefined.
    const auto seconds = remaining > 0.0 ? static_cast<juce::int64> (remaining) : juce::int64{0};

    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2) + " remaining";
}

} // namespace

// The device matters only in the default case; a session that runs, fades or is complete keeps its
// own text without one.
juce::String statusLine (int sessionState, int minutes, double elapsedSeconds, bool hasDevice)
{
    switch (sessionState)
    {
        case MeditationEngine::complete:
            return "Your session is complete";
        case MeditationEngine::finishing:
            return "Fading gently...";
        case MeditationEngine::running:
            return minutes < 1 ? juce::String ("Take your time") : remainingTime (minutes, elapsedSeconds);
        default:
            return hasDevice ? "Ready when you are" : "Choose speakers to begin";
    }
}

// The reference stays valid after the call because the strings are static. A complete session
// offers Start again.
const juce::String& startButtonText (int sessionState)
{
    // Built once: the timer asks for these twenty times a second.
    static const juce::String stop ("Stop"), finishing ("Finishing..."), start ("Start");

    if (sessionState == MeditationEngine::running)
        return stop;
    if (sessionState == MeditationEngine::finishing)
        return finishing;
    return start;
}

bool startButtonEnabled (int sessionState, bool hasDevice)
{
    return sessionState != MeditationEngine::finishing && hasDevice;
}
