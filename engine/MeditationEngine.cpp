#include "engine/MeditationEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fadeInSeconds = 5.0;
constexpr double endFadeSeconds = 12.0;
constexpr float headroom = 0.55f;
constexpr double volumeGlideSeconds = 0.05;
constexpr double noStopFade = -1.0;

/** How far along a fade of length seconds is, value / length held to 0..1. A ratio of at least 1
    clamps to exactly 1, so beyond the fade's end, where the session spends nearly all of its time,
    the division of every sample is skipped with the same result. */
double fadeFraction (double value, double length)
{
    return value >= length ? 1.0 : std::clamp (value / length, 0.0, 1.0);
}

float amountOf (const std::atomic<float>& control)
{
    return std::clamp (control.load(), 0.0f, 1.0f);
}
} // namespace

void MeditationEngine::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    sampleRate = newSampleRate;
    voice.prepare (sampleRate, samplesPerBlockExpected);
    sessionActive = false;
    sessionState.store (idle);
    elapsedSeconds.store (0.0);
    volumeSmoother.reset (sampleRate, volumeGlideSeconds);
    volumeSmoother.setCurrentAndTargetValue (volume.load());
}

void MeditationEngine::releaseResources() {}

void MeditationEngine::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    juce::AudioBuffer<float> region (info.buffer->getArrayOfWritePointers(), info.buffer->getNumChannels(),
                                     info.startSample, info.numSamples);
    process (region);
}

void MeditationEngine::process (juce::AudioBuffer<float>& buffer)
{
    buffer.clear();

    if (!takeCommand())
        return;

    renderVoice (buffer);
    finishBlock (buffer);

    if (!sessionActive)
        voice.reset();
}

bool MeditationEngine::takeCommand()
{
    switch (command.exchange (none))
    {
        case start:
            sessionActive = true;
            sessionTime = 0.0;
            stopFadeRemaining = noStopFade;
            voice.reset();
            sessionState.store (running);
            break;

        case stop:
            if (sessionActive)
            {
                stopFadeRemaining =
                    stopFadeRemaining < 0.0 ? stopFadeSeconds : std::min (stopFadeRemaining, stopFadeSeconds);
                sessionState.store (finishing);
            }
            break;

        default:
            break;
    }
    return sessionActive;
}

void MeditationEngine::renderVoice (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;
    voice.configureVoice (sound.load(), amountOf (reverb), amountOf (delay));
    voice.renderVoice (buffer, noteListener);
}

void MeditationEngine::finishBlock (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;
    voice.configureFinish (sound.load(), amountOf (reverb), amountOf (delay));
    volumeSmoother.setTargetValue (amountOf (volume));

    const double sessionLength = std::max (minutes.load(), 0) * 60.0;
    const bool timed = sessionLength > 0.0;
    const double dt = 1.0 / sampleRate;

    // A longer length, or none, chosen during the end fade takes the session out of it: it runs
    // again, so the interface offers Stop once more instead of waiting for an end that moved away.
    const bool endFadeAhead = !timed || sessionLength - sessionTime > endFadeSeconds;
    if (endFadeAhead && stopFadeRemaining == noStopFade)
        sessionState.store (running);

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    float* const* channels = buffer.getArrayOfWritePointers();

    voice.finish (buffer);

    for (int i = 0; i < numSamples; ++i)
    {
        if (!sessionActive)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][i] = 0.0f;
            continue;
        }

        float endFade = 1.0f;
        if (timed)
        {
            const double remaining = sessionLength - sessionTime;
            endFade = static_cast<float> (fadeFraction (remaining, endFadeSeconds));
            if (remaining <= endFadeSeconds)
                sessionState.store (finishing);
        }

        float fade = endFade;
        if (stopFadeRemaining >= 0.0)
        {
            fade = std::min (endFade, static_cast<float> (fadeFraction (stopFadeRemaining, stopFadeSeconds)));
            stopFadeRemaining -= dt;
        }

        const float gainVolume = volumeSmoother.getNextValue();
        const float fadeIn = static_cast<float> (fadeFraction (sessionTime, fadeInSeconds));
        const float gain = ((fade * fadeIn) * gainVolume) * headroom;

        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] = gain * tanhf (channels[channel][i]);

        sessionTime += dt;

        const bool reachedLength = timed && sessionTime >= sessionLength;
        // Exactly -1 marks "no stop fade begun"; any other value is a running or spent fade.
        const bool stopFadeSpent = stopFadeRemaining != noStopFade && stopFadeRemaining <= 0.0;
        if (reachedLength || stopFadeSpent)
        {
            sessionActive = false;
            sessionState.store (reachedLength ? complete : idle);
        }
    }

    elapsedSeconds.store (sessionTime);
}
