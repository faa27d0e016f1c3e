#pragma once

#include "engine/MeditationEngine.h"
#include "engine/SessionVoice.h"

#include <cmath>
#include <vector>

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

/** The session's signal before the gain law: the engine's own voice driven by itself, block by block,
    through the finishing chain, for the left channel. */
struct UngainedVoice
{
    SessionVoice voice;
    int sound;
    float reverbAmount;
    float delayAmount;

    UngainedVoice (int soundToPlay, double rate, int blockSize, float reverb = session_defaults::reverb,
                   float delay = session_defaults::delay)
        : sound (soundToPlay)
        , reverbAmount (reverb)
        , delayAmount (delay)
    {
        voice.prepare (rate, blockSize);
    }

    std::vector<float> render (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        voice.configureVoice (sound, reverbAmount, delayAmount);
        voice.renderVoice (buffer, nullptr);
        voice.configureFinish (sound, reverbAmount, delayAmount);
        voice.finish (buffer);
        const float* left = buffer.getReadPointer (0);
        return std::vector<float> (left, left + numSamples);
    }
};
