/*
 * Fills a world settings record field by field from a sound's number, which decides the root
 * alone.
 */
#include "engine/SoundSettings.h"

#include <algorithm>

velm::Settings soundSettings (int sound) noexcept
{
    static constexpr int roots[] = {0, 2, 5};

    velm::Settings settings{};
    settings.stepCount = 8;
    // The clamp keeps the index inside the table: sound 1 reads root 2, and sound 7 reads root 5.
    settings.root = roots[std::clamp (sound, 0, 2)];
    settings.scale = 2;
    settings.octaves = 1;
    settings.lengthShift = 1;
    settings.loopMode = 0;
    settings.stepShift = 1;
    settings.material = 0;
    settings.ordered = true;
    settings.slowBounces = false;
    settings.tempo = 36.0f;
    settings.gate = 0.95f;
    settings.mutationChance = 0.02f;
    settings.gravity = 0.8f;
    settings.dropHeight = 1.0f;
    settings.density = 0.0f;
    settings.bounce = 0.0f;
    settings.stir = 0.08f;
    settings.launch = 0.0f;
    return settings;
}
