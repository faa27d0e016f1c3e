// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "synth/SynthControls.h"
#include "world/Settings.h"

#include <algorithm>
#include <array>

/** One of the sounds the user can choose: what the world plays and how the synth voices it. */
struct Sound
{
    /** The name on its button and in the render tool's help. */
    const char* name;
    /** The world's settings for every block of a session of this sound. */
    velm::Settings world;
    /** The synth's controls; the reverb and delay mixes are the user's amounts, set per block. */
    velm::SynthControls voice;
};

namespace sound_voices
{
/** The voice the sounds share: a soft sine through a gentle lowpass into a large room. */
constexpr velm::SynthControls calm()
{
    velm::SynthControls voice;
    voice.waveform = velm::SynthControls::sine;
    voice.filterType = velm::SynthControls::lowpass;
    voice.cutoffHz = 1200.0f;
    voice.resonance = 0.7071f;
    voice.voiceLevel = 0.65f;
    voice.roomSize = 0.85f;
    voice.damping = 0.65f;
    voice.outputLevel = 0.8f;
    voice.delayMs = 750.0f;
    voice.feedback = 0.35f;
    return voice;
}
} // namespace sound_voices

/** The sounds, in the order of their buttons; a sound's number is its index. Every world setting
    not changed here is velm::Settings{}'s. */
inline constexpr std::array<Sound, 3> SOUNDS{{
    {"Still water", velm::Settings{}, sound_voices::calm()},
    {"Warm light",
     []
     {
         velm::Settings world;
         world.root = 2;
         return world;
     }(),
     []
     {
         auto voice = sound_voices::calm();
         voice.waveform = velm::SynthControls::triangle;
         voice.cutoffHz = 700.0f;
         return voice;
     }()},
    {"Night sky",
     []
     {
         velm::Settings world;
         world.root = 5;
         return world;
     }(),
     []
     {
         auto voice = sound_voices::calm();
         voice.delayMs = 1100.0f;
         return voice;
     }()},
}};

inline constexpr int soundCount = static_cast<int> (SOUNDS.size());

/** A sound's row; a number below the first plays the first sound, one above the last the last. */
constexpr const Sound& soundAt (int sound) noexcept
{
    return SOUNDS[static_cast<std::size_t> (std::clamp (sound, 0, soundCount - 1))];
}

/** The synth's controls for a block of a sound at the user's reverb and delay amounts. */
constexpr velm::SynthControls soundControls (int sound, float reverbAmount, float delayAmount) noexcept
{
    auto controls = soundAt (sound).voice;
    controls.reverbMix = reverbAmount;
    controls.delayMix = delayAmount;
    return controls;
}
