// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/SavedChoices.h"

#include "engine/BellChoices.h"
#include "prefs/Preferences.h"

#include <array>

namespace
{

/** A choice as the file holds it. */
struct StoredChoice
{
    const char* key;
    juce::var (*valueIn) (const MeditationEngine&);
    /** Whether it is saved as soon as it changes, rather than with every other choice. */
    bool savedAtOnce;
};

// As the file holds each choice: an amount as a double, the bells by their choice's token.
juce::var sound (const MeditationEngine& engine)
{
    return engine.sound.load();
}

juce::var minutes (const MeditationEngine& engine)
{
    return engine.minutes.load();
}

juce::var bells (const MeditationEngine& engine)
{
    return bellChoiceAt (engine.bells.load()).token;
}

juce::var volume (const MeditationEngine& engine)
{
    return static_cast<double> (engine.volume.load());
}

juce::var reverb (const MeditationEngine& engine)
{
    return static_cast<double> (engine.reverb.load());
}

juce::var delay (const MeditationEngine& engine)
{
    return static_cast<double> (engine.delay.load());
}

// In the order a new file lists them.
const std::array<StoredChoice, 6> storedChoices{{
    {PreferenceKeys::sound, sound, false},
    {PreferenceKeys::minutes, minutes, false},
    {PreferenceKeys::bells, bells, false},
    {PreferenceKeys::volume, volume, false},
    {PreferenceKeys::reverb, reverb, true},
    {PreferenceKeys::delay, delay, true},
}};

} // namespace

SavedChoices::SavedChoices (MeditationEngine& controlBlock)
    : engine (controlBlock)
    , file (openPreferences())
{
    loadPreferences (*file, engine);
}

SavedChoices::~SavedChoices()
{
    saveAll();
}

void SavedChoices::saveEffectAmounts()
{
    save (false);
}

void SavedChoices::saveAll()
{
    save (true);
}

void SavedChoices::save (bool everyChoice)
{
    for (const auto& choice : storedChoices)
        if (everyChoice || choice.savedAtOnce)
            file->setValue (choice.key, choice.valueIn (engine));
    file->saveIfNeeded();
}
