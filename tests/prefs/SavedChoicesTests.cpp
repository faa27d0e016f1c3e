// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/SavedChoices.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{

/** Every choice the control block holds, as one value. */
using Choices = std::tuple<int, int, int, float, float, float>;

Choices choicesIn (const MeditationEngine& engine)
{
    return {engine.sound.load(),  engine.minutes.load(), engine.bells.load(),
            engine.volume.load(), engine.reverb.load(),  engine.delay.load()};
}

// The binding follows the order of the tuple in choicesIn. Two entries of the same type could be
// swapped here or there and still compile, so both lists must change together.
void choose (MeditationEngine& engine, const Choices& choices)
{
    const auto& [sound, minutes, bells, volume, reverb, delay] = choices;
    engine.sound.store (sound);
    engine.minutes.store (minutes);
    engine.bells.store (bells);
    engine.volume.store (volume);
    engine.reverb.store (reverb);
    engine.delay.store (delay);
}

// The inner scope plays the first run: on leaving it, choices is destroyed before the engine it
// refers to. The second engine is new, so the chosen values can reach it only through what was
// stored.
TEST (SavedChoices, everyChoiceSavedAsTheFileClosesIsLoadedAgainAtTheNextStart)
{
    const TemporaryHome home;
    const Choices chosen{2, 45, 3, 0.3f, 0.05f, 0.7f};
    {
        MeditationEngine engine;
        const SavedChoices choices (engine);
        // If a new engine already held these values, the last check would pass with nothing saved.
        ASSERT_NE (choicesIn (engine), chosen);
        choose (engine, chosen);
    }

    MeditationEngine engine;
    const SavedChoices choices (engine);
    EXPECT_EQ (choicesIn (engine), chosen);
}

} // namespace
