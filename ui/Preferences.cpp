#include "ui/Preferences.h"

#include "engine/Sounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace
{

/** The stored number of a key, read with JUCE's own parser; nothing when the key is missing, the text
    is not a number through and through, or the number is not finite (JUCE reads "nan" and "inf"). */
std::optional<double> storedNumber (const juce::PropertySet& stored, juce::StringRef key)
{
    if (!stored.containsKey (key))
        return std::nullopt;

    const auto text = stored.getValue (key).trim();

    if (!text.containsAnyOf ("0123456789"))
        return std::nullopt;

    auto unread = text.getCharPointer();
    const auto number = juce::CharacterFunctions::readDoubleValue (unread);

    if (!unread.isEmpty() || !std::isfinite (number))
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

bool holdsNothing (const juce::File& file)
{
    juce::FileInputStream input (file);
    return input.openedOk() && input.readEntireStreamAsString().trim().isEmpty();
}

/** JUCE's XML reader never returns from a processing instruction inside the document, and its
    PropertiesFile crashes turning a value that holds both text and elements back into text. We
    write neither, so a file holding them was made by hand or damaged: JUCE must not read it. */
bool safeForJuceToRead (const juce::File& file)
{
    if (!file.existsAsFile())
        return true;

    // JUCE's reader also runs past the end of text that is not valid UTF-8, and its readers of the
    // binary forms ("PROP", "CPRP") trust the lengths they find; we only ever write XML.
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return false;
    const bool binaryForm = bytes.getSize() >= 4 && (std::memcmp (bytes.getData(), "PROP", 4) == 0 ||
                                                     std::memcmp (bytes.getData(), "CPRP", 4) == 0);
    if (binaryForm || !juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()),
                                                              static_cast<int> (bytes.getSize())))
        return false;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                              static_cast<int> (bytes.getSize()));
    const auto body = text.trimStart();
    const int declarationEnd = body.startsWith ("<?xml") ? body.indexOf ("?>") : -1;
    if (body.indexOf (declarationEnd < 0 ? 0 : declarationEnd + 2, "<?") >= 0)
        return false;

    const auto document = juce::XmlDocument::parse (body);
    if (document == nullptr)
        return true;
    for (const auto* value : document->getChildWithTagNameIterator ("VALUE"))
        if (value->getNumChildElements() > 0)
            for (const auto* child : value->getChildIterator())
                if (child->getNumChildElements() > 0 || child->isTextElement())
                    return false;
    return true;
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

std::unique_ptr<juce::PropertiesFile> openPreferences()
{
    auto options = preferencesOptions();
    if (!safeForJuceToRead (options.getDefaultFile()))
    {
        // Nothing is read and nothing is ever written over the file; the defaults apply.
        options.doNotSave = true;
        return std::make_unique<juce::PropertiesFile> (juce::File(), options);
    }

    auto preferences = std::make_unique<juce::PropertiesFile> (options);

    if (preferences->isValidFile() || holdsNothing (preferences->getFile()))
        return preferences;

    options.doNotSave = true;
    return std::make_unique<juce::PropertiesFile> (options);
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
}
