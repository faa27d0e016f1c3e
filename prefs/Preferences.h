// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/MeditationEngine.h"
#include "prefs/PreferencesFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The keys of the preferences file, one per remembered choice. */
namespace PreferenceKeys
{
inline constexpr const char* sound = "sound";
inline constexpr const char* minutes = "minutes";
inline constexpr const char* volume = "volume";
inline constexpr const char* reverb = "reverb";
inline constexpr const char* delay = "delay";
/** The token of a BELL_CHOICES row. */
inline constexpr const char* bells = "bells";
} // namespace PreferenceKeys

/** Where the preferences live: JUCE's XML properties file named after the application
    (~/.Quenari/Quenari.settings on Linux, HOME decides). */
juce::PropertiesFile::Options preferencesOptions();

/** Opens the preferences file at its place; PreferencesFile tells what a file that cannot be read
    leads to. */
std::unique_ptr<PreferencesFile> openPreferences();

/** Loads the stored choices into the engine's control block, each by its own rule. A key that is
    missing, or whose value is not a finite number or not a bell choice's token, gets its default. */
void loadPreferences (const juce::PropertySet& stored, MeditationEngine& engine);
