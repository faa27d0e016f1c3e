#pragma once

#include "engine/MeditationEngine.h"
#include "engine/SoundSettings.h"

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

/** The session's signal before the gain law: the world and the synth driven as the
    engine drives them, through the finishing chain, for the left channel. */
struct UngainedVoice
{
    velm::Runtime runtime;
    velm::Synth synth;
    velm::Settings settings;
    double dt;
    double noteRemaining = 0.0;
    double noteLength = 1.0;
    int note = 48;

    UngainedVoice (int sound, double rate, int blockSize, float reverbAmount = 0.6f,
                   float delayAmount = 0.18f)
        : settings (soundSettings (sound))
        , dt (1.0 / rate)
    {
        synth.prepare (rate, blockSize);
        runtime.reset();
        const bool warm = sound == 1;
        synth.controls (warm ? 1 : 0, 0, warm ? 700.0f : 1200.0f, 0.7071f, 0.65f, reverbAmount, 0.85f, 0.65f,
                        0.8f, sound > 1 ? 1100.0f : 750.0f, 0.35f, delayAmount);
    }

    std::vector<float> render (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        runtime.configure (settings);
        for (int i = 0; i < numSamples; ++i)
        {
            if (runtime.step (dt, settings, false, false))
            {
                note = runtime.lastNote;
                noteLength = noteRemaining = runtime.lastSeconds;
            }
            const double level =
                noteRemaining > 0.0 ? std::min (noteRemaining / std::max (noteLength, 0.002), 1.0) : 0.0;
            const float voice = synth.sample (note, static_cast<float> (level));
            buffer.setSample (0, i, voice);
            buffer.setSample (1, i, voice);
            noteRemaining = std::max (noteRemaining - dt, 0.0);
        }
        synth.finish (buffer);
        const float* left = buffer.getReadPointer (0);
        return std::vector<float> (left, left + numSamples);
    }
};
