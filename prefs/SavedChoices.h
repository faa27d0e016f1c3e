// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/MeditationEngine.h"
#include "prefs/PreferencesFile.h"

#include <memory>

/** The user's choices as the preferences file keeps them between runs: loaded into the engine's
    control block, which is their only copy while the app runs, and saved from it. Message thread.
*/
class SavedChoices
{
public:
    /** Opens the preferences file at its place and loads what it holds into the control block. */
    explicit SavedChoices (MeditationEngine& engine);

    /** Saves every choice, as the preferences file closes. */
    ~SavedChoices();

    /** Saves the reverb and the delay, which are saved as soon as they are changed. */
    void saveEffectAmounts();

    /** Saves every choice. */
    void saveAll();

private:
    MeditationEngine& engine;
    std::unique_ptr<PreferencesFile> file;

    void save (bool everyChoice);

    JUCE_DECLARE_NON_COPYABLE (SavedChoices)
};
