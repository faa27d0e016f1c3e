// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** What the window says about the session: the status line under the breathing circle and the Start
    button's text and enabled state, derived from the engine's published state (MeditationEngine::State),
    the session length, the seconds played and whether an output device is open. */

juce::String statusLine (int sessionState, int minutes, double elapsedSeconds, bool hasDevice);

const juce::String& startButtonText (int sessionState);

bool startButtonEnabled (int sessionState, bool hasDevice);
