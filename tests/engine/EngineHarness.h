// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/MeditationEngine.h"

#include <cmath>
#include <vector>

/** The loudest sample the engine may play at full volume, the top of its soft clip; at a lower volume
    the top is lowered in proportion. */
inline constexpr float fullVolumeCeiling = 0.55f;

/** Drives a MeditationEngine the way an audio device does, keeping what it played. */
struct EngineHarness
{
    MeditationEngine engine;
    double rate;
    int blockSize;
    juce::AudioBuffer<float> block;

    explicit EngineHarness (double sampleRate = 48000.0, int samplesPerBlock = 512, int channels = 2)
        : rate (sampleRate)
        , blockSize (samplesPerBlock)
        , block (channels, samplesPerBlock)
    {
        engine.prepareToPlay (blockSize, rate);
    }

    void post (int command) { engine.command.store (command); }
    int state() const { return engine.sessionState.load(); }
    double elapsed() const { return engine.elapsedSeconds.load(); }

    /** Renders one block and returns its left channel. */
    const float* renderBlock (int numSamples = -1)
    {
        block.setSize (block.getNumChannels(), numSamples < 0 ? blockSize : numSamples, false, false, true);
        engine.process (block);
        return block.getReadPointer (0);
    }

    /** Renders whole blocks covering at least seconds and returns the left channel. */
    std::vector<float> renderSeconds (double seconds)
    {
        std::vector<float> left;
        const auto total = static_cast<long long> (std::ceil (seconds * rate));
        while (static_cast<long long> (left.size()) < total)
        {
            const float* samples = renderBlock();
            left.insert (left.end(), samples, samples + blockSize);
        }
        return left;
    }
};
