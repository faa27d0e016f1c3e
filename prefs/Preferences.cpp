// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/Preferences.h"

#include "engine/BellChoices.h"
#include "engine/Sounds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace
{

/** The stored number of a key; nothing when the key is missing, the text is not a number through
    and through, or the number is not finite. std::from_chars reads it without a locale and says when
    an exponent runs out of range, where JUCE's own reader overflows its int. */
std::optional<double> storedNumber (const juce::PropertySet& stored, juce::StringRef key)
{
    if (!stored.containsKey (key))
        return std::nullopt;

    const auto text = stored.getValue (key).trim().toStdString();
    const bool explicitlyPositive = text.size() > 1 && text.front() == '+' && text[1] != '-';
    const char* const begin = text.data() + (explicitlyPositive ? 1 : 0);
    const char* const end = text.data() + text.size();

    double number = 0.0;
    const auto [unread, error] = std::from_chars (begin, end, number);

    if (error != std::errc() || unread != end || !std::isfinite (number))
        return std::nullopt;

    return number;
}

/** A stored whole number; a fraction is cut toward zero and a number beyond the int range saturates,
    so that clamping still sends it to the nearest end. */
std::optional<int> storedInt (const juce::PropertySet& stored, juce::StringRef key)
{
    const auto number = storedNumber (stored, key);

    if (!number)
        return std::nullopt;

    constexpr auto largest = static_cast<double> (std::numeric_limits<int>::max());
    return static_cast<int> (std::clamp (*number, -largest, largest));
}

float storedAmount (const juce::PropertySet& stored, juce::StringRef key, double fallback)
{
    return static_cast<float> (std::clamp (storedNumber (stored, key).value_or (fallback), 0.0, 1.0));
}

int sessionMinutes (int stored)
{
    const bool offered =
        std::find (SESSION_LENGTHS.begin(), SESSION_LENGTHS.end(), stored) != SESSION_LENGTHS.end();
    return offered ? stored : session_defaults::minutes;
}

int bellChoice (const juce::PropertySet& stored)
{
    const auto token = stored.getValue (PreferenceKeys::bells).trim();
    for (int choice = 0; choice < bellChoiceCount; ++choice)
        if (token == BELL_CHOICES[static_cast<std::size_t> (choice)].token)
            return choice;
    return session_defaults::bells;
}

} // namespace

juce::PropertiesFile::Options preferencesOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quenari";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

std::unique_ptr<PreferencesFile> openPreferences()
{
    return std::make_unique<PreferencesFile> (preferencesOptions().getDefaultFile());
}

void loadPreferences (const juce::PropertySet& stored, MeditationEngine& engine)
{
    namespace defaults = session_defaults;
    const auto storedSound = storedInt (stored, PreferenceKeys::sound).value_or (defaults::sound);
    engine.sound.store (std::clamp (storedSound, 0, soundCount - 1));
    engine.minutes.store (
        sessionMinutes (storedInt (stored, PreferenceKeys::minutes).value_or (defaults::minutes)));
    engine.volume.store (storedAmount (stored, PreferenceKeys::volume, defaults::volume));
    engine.reverb.store (storedAmount (stored, PreferenceKeys::reverb, defaults::reverb));
    engine.delay.store (storedAmount (stored, PreferenceKeys::delay, defaults::delay));
    engine.bells.store (bellChoice (stored));
}
