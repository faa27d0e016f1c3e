// SPDX-License-Identifier: GPL-3.0-or-later
// Writes arbitrary bytes as the preferences file, opens it as the app does and loads it into an
// engine's control block. Opening and loading must never crash or hang, and every one of the five
// values must come out finite and in its range, whatever the file held.
//
// The file lives under a private HOME made for the run, so the fuzzer never touches the user's own
// preferences.

#include "Invariant.h"
#include "prefs/Preferences.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{

juce::File scratchHome;
juce::File settingsFile;

void removeScratchHome()
{
    scratchHome.deleteRecursively();
}

bool isAmount (float value)
{
    return std::isfinite (value) && value >= 0.0f && value <= 1.0f;
}

// Values no load can leave behind, so that a key the loader skipped shows as out of range.
void poison (MeditationEngine& engine)
{
    engine.sound.store (-1);
    engine.minutes.store (-1);
    engine.volume.store (std::numeric_limits<float>::quiet_NaN());
    engine.reverb.store (std::numeric_limits<float>::quiet_NaN());
    engine.delay.store (std::numeric_limits<float>::quiet_NaN());
    engine.bells.store (-1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const char* temporary = std::getenv ("TMPDIR");
    std::string pattern = std::string (temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                          "/quenari-fuzz-home.XXXXXX";
    require (mkdtemp (pattern.data()) != nullptr, "a private HOME can be made");
    require (setenv ("HOME", pattern.c_str(), 1) == 0, "HOME can be pointed at it");

    scratchHome = juce::File (pattern);
    settingsFile = preferencesOptions().getDefaultFile();
    require (settingsFile.isAChildOf (scratchHome), "the preferences file lies under the private HOME");
    require (settingsFile.getParentDirectory().createDirectory().wasOk(), "the preferences folder exists");
    std::atexit (removeScratchHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A damaged file is moved aside: start each input from a folder holding nothing else.
    const auto folder = settingsFile.getParentDirectory();
    require (folder.deleteRecursively() && folder.createDirectory().wasOk(),
             "the preferences folder is emptied");
    require (settingsFile.replaceWithData (data, size), "the preferences file can be written");

    static MeditationEngine engine;
    poison (engine);
    {
        const auto preferences = openPreferences();
        loadPreferences (*preferences, engine);
    }

    const int sound = engine.sound.load();
    const int minutes = engine.minutes.load();
    require (sound >= 0 && sound <= 2, "sound is 0, 1 or 2");
    const bool offered = minutes == 0 || minutes == 5 || minutes == 10 || minutes == 15 || minutes == 20 ||
                         minutes == 30 || minutes == 45 || minutes == 60 || minutes == 90;
    require (offered, "minutes is 0, 5, 10, 15, 20, 30, 45, 60 or 90");
    require (engine.bells.load() >= 0 && engine.bells.load() <= 4, "bells is a choice, 0 to 4");
    require (isAmount (engine.volume.load()), "volume finite within 0..1");
    require (isAmount (engine.reverb.load()), "reverb finite within 0..1");
    require (isAmount (engine.delay.load()), "delay finite within 0..1");
    return 0;
}
