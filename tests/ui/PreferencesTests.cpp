/*
 * Checks how loadPreferences turns stored text into the engine's five settings, and how the
 * settings file behaves when it is opened, changed and saved. The loading tests work on a property
 * set in memory, one table row or one empty set at a time. The file tests first create a
 * TemporaryHome, then open the preferences inside an inner block, so that the preferences object
 * is gone before the file is read back.
 */
#include "ui/Preferences.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

/** One stored value (or none) and what its key loads as; the other keys are absent. */
struct StoredCase
{
    const char* key;
    // No value means that the key is never set, so the row shows the default of that key.
    std::optional<const char*> stored;
    // Written as a double for all keys, and narrowed to float before the comparison.
    double expected;
};

// Each key has its own rule. A sound is cut to a whole number and held within 0 to 2, so "1.9"
// gives 1 and "7" gives 2. Minutes are not held to a range: 15 is no offered length and falls back
// to 10. The three amounts are held within 0 to 1, but text that is not wholly a finite number
// gives the default: "1.7" becomes 1.0, while "1e999" overflows to infinity and becomes 0.5.
const StoredCase storedCases[] = {
    {"sound", std::nullopt, 0},
    {"sound", "1", 1},
    {"sound", "2", 2},
    {"sound", "7", 2},
    {"sound", "-3", 0},
    {"sound", "1.9", 1},
    {"sound", "99999999999", 2},
    {"sound", "-99999999999", 0},
    {"sound", "nan", 0},
    {"sound", "two", 0},
    {"sound", "", 0},
    {"minutes", std::nullopt, 10},
    {"minutes", "0", 0},
    {"minutes", "20", 20},
    {"minutes", "30", 30},
    {"minutes", "15", 10},
    {"minutes", "-20", 10},
    {"minutes", "20.0", 20},
    {"minutes", "nan", 10},
    {"minutes", "inf", 10},
    {"minutes", "abc", 10},
    {"minutes", "0x14", 10},
    {"minutes", "20 minutes", 10},
    {"minutes", " 30 ", 30},
    {"volume", std::nullopt, 0.5},
    {"volume", "0.25", 0.25},
    {"volume", "1.7", 1.0},
    {"volume", "-0.2", 0.0},
    {"volume", "1e-1", 0.1},
    {"volume", "nan", 0.5},
    {"volume", "-nan", 0.5},
    {"volume", "inf", 0.5},
    {"volume", "-inf", 0.5},
    {"volume", "1e999", 0.5},
    {"volume", "0.3.1", 0.5},
    {"volume", "loud", 0.5},
    {"volume", "-", 0.5},
    {"reverb", std::nullopt, 0.6},
    {"reverb", "0", 0.0},
    {"reverb", "1", 1.0},
    {"reverb", "2", 1.0},
    {"reverb", "NaN", 0.6},
    {"delay", std::nullopt, 0.18},
    {"delay", "0.9", 0.9},
    {"delay", "-1", 0.0},
    {"delay", "Infinity", 0.18},
    {"delay", "0,5", 0.18},
};

double loadedValue (const MeditationEngine& engine, const juce::String& key)
{
    if (key == "sound")
        return engine.sound.load();
    if (key == "minutes")
        return engine.minutes.load();
    if (key == "volume")
        return static_cast<double> (engine.volume.load());
    if (key == "reverb")
        return static_cast<double> (engine.reverb.load());
    // Any key not matched above reads the delay, so a new key in the table needs its own branch
    // here.
    return static_cast<double> (engine.delay.load());
}

TEST (Preferences, eachStoredValueLoadsByTheRuleOfItsKey)
{
    for (const auto& row : storedCases)
    {
        SCOPED_TRACE (juce::String (row.key) + " stored as " +
                      (row.stored ? "\"" + juce::String (*row.stored) + "\"" : "nothing"));

        juce::PropertySet stored;
        if (row.stored)
            stored.setValue (row.key, juce::String (*row.stored));

        MeditationEngine engine;
        // No row expects -1, so a setting that loadPreferences leaves unwritten fails its row
        // instead of passing by chance.
        engine.sound.store (-1);
        engine.minutes.store (-1);
        engine.volume.store (-1.0f);
        engine.reverb.store (-1.0f);
        engine.delay.store (-1.0f);
        loadPreferences (stored, engine);

        // Amounts are stored as floats: compare with the float of the expected value.
        EXPECT_EQ (loadedValue (engine, row.key), static_cast<double> (static_cast<float> (row.expected)));
    }
}

TEST (Preferences, withNothingStoredTheControlBlockHoldsTheDefaults)
{
    const juce::PropertySet nothing;
    MeditationEngine engine;
    // Each starting value differs from its default, so the checks below pass only if loading
    // writes all five.
    engine.sound.store (2);
    engine.minutes.store (30);
    engine.volume.store (0.0f);
    engine.reverb.store (0.0f);
    engine.delay.store (0.0f);

    loadPreferences (nothing, engine);

    EXPECT_EQ (engine.sound.load(), 0);
    EXPECT_EQ (engine.minutes.load(), 10);
    EXPECT_EQ (engine.volume.load(), 0.5f);
    EXPECT_EQ (engine.reverb.load(), 0.6f);
    EXPECT_EQ (engine.delay.load(), 0.18f);
}

TEST (Preferences, theFileIsQuenariSettingsInAFolderNamedAfterTheApplicationInHome)
{
    const TemporaryHome home;
    EXPECT_EQ (preferencesOptions().getDefaultFile(), home.preferencesFile());
}

TEST (Preferences, theFileKeepsKeysItDoesNotKnowThroughASave)
{
    const TemporaryHome home;
    juce::StringPairArray values;
    // A key that the engine has no setting for; it must come through the save beside "sound",
    // which is known but not changed here.
    values.set ("theme", "dusk");
    values.set ("sound", "1");
    home.writePreferences (values);

    {
        const auto preferences = openPreferences();
        preferences->setValue ("reverb", 0.25);
        EXPECT_TRUE (preferences->saveIfNeeded());
    }

    const auto stored = home.readPreferences();
    EXPECT_EQ (stored["theme"], "dusk");
    EXPECT_EQ (stored["sound"], "1");
    EXPECT_EQ (stored["reverb"], "0.25");
}

struct UnreadableCase
{
    const char* name;
    const char* content;
};

// The third case is well-formed XML with a valid looking value, but its root is SETTINGS where the
// settings file has PROPERTIES.
const UnreadableCase unreadableCases[] = {
    {"not XML at all", "volume = 0.3\n"},
    {"XML cut short", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"sound\" val=\"2\"/>\n"},
    {"XML of another kind",
     "<?xml version=\"1.0\"?>\n<SETTINGS><VALUE name=\"sound\" val=\"2\"/></SETTINGS>\n"},
    // These two stop JUCE's own reader: one never returns, the other crashes.
    {"a processing instruction inside the document", "<PROPERTIES><?a?>x</PROPERTIES>"},
    {"a value holding text and elements", "<PROPERTIES><VALUE name=\"a\"><x>t<y><z/></y></x></VALUE><VALUE "
                                          "name=\"sound\" val=\"2\"/></PROPERTIES>"},
};

TEST (Preferences, aFileThatCannotBeReadIsNeverWrittenOver)
{
    for (const auto& row : unreadableCases)
    {
        SCOPED_TRACE (row.name);
        const TemporaryHome home;
        home.writePreferences (juce::String (row.content));

        {
            const auto preferences = openPreferences();
            // The change is needed: with nothing to write, saveIfNeeded() reports success without
            // touching the file.
            preferences->setValue ("reverb", 0.25);
            EXPECT_FALSE (preferences->saveIfNeeded());
        }

        // Compared as raw text after the preferences object has gone, so a write during its
        // destruction would be noticed too.
        EXPECT_EQ (home.preferencesFile().loadFileAsString(), juce::String (row.content));
    }
}

// A file with no content or only white space holds no settings to lose, so unlike the unreadable
// files above it may be overwritten.
TEST (Preferences, aBlankFileIsReplacedAtTheFirstSave)
{
    for (const auto* blank : {"", "  \n\t\n"})
    {
        SCOPED_TRACE ("\"" + juce::String (blank) + "\"");
        const TemporaryHome home;
        home.writePreferences (juce::String (blank));

        {
            const auto preferences = openPreferences();
            preferences->setValue ("reverb", 0.25);
            EXPECT_TRUE (preferences->saveIfNeeded());
        }

        EXPECT_EQ (home.readPreferences()["reverb"], "0.25");
    }
}

} // namespace
