// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MeditationEngine.h"

#include "engine/Sounds.h"
#include "synth/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fadeInSeconds = 5.0;
constexpr double endFadeSeconds = 12.0;
constexpr float headroom = 0.55f;
constexpr double volumeGlideSeconds = 0.05;
constexpr double noStopFade = -1.0;
// The bell's level before the delay and the reverb, the voice's being at most about 0.65: clearly
// heard over the music, yet gentle.
constexpr float bellLevel = 0.7f;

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
    bell.prepare (sampleRate);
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
    {
        voice.reset();
        bell.reset();
    }
}

bool MeditationEngine::takeCommand()
{
    switch (command.exchange (none))
    {
        case start:
            sessionActive = true;
            sessionTime = 0.0;
            sessionSamples = 0;
            stopFadeRemaining = noStopFade;
            bellsFromTheStart = bellChoiceAt (bells.load()).rings;
            endFadeBegun = false;
            voice.reset();
            bell.reset();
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
    const int soundIndex = sound.load();
    voice.configureFinish (soundIndex, amountOf (reverb), amountOf (delay));
    volumeSmoother.setTargetValue (amountOf (volume));
    const BellChoice& bellChoice = bellChoiceAt (bells.load());

    const double sessionLength = std::max (minutes.load(), 0) * 60.0;
    const bool timed = sessionLength > 0.0;
    const double dt = 1.0 / sampleRate;

    // A longer length, or none, chosen during the end fade takes the session out of it: it runs
    // again, so the interface offers Stop once more instead of waiting for an end that moved away.
    const bool endFadeAhead = !timed || sessionLength - sessionTime > endFadeSeconds;
    if (endFadeAhead && stopFadeRemaining == noStopFade)
        sessionState.store (running);
    if (endFadeAhead)
        endFadeBegun = false;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    float* const* channels = buffer.getArrayOfWritePointers();

    if (bellsFromTheStart || bellChoice.rings || bell.isRinging())
        ringBells (buffer, soundIndex, bellChoice, sessionLength);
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
            {
                sessionState.store (finishing);
                endFadeBegun = true;
            }
        }

        float fade = endFade;
        if (stopFadeRemaining >= 0.0)
        {
            fade = std::min (endFade, static_cast<float> (fadeFraction (stopFadeRemaining, stopFadeSeconds)));
            stopFadeRemaining -= dt;
        }

        const float gainVolume = volumeSmoother.getNextValue();
        const float fadeIn =
            bellsFromTheStart ? 1.0f : static_cast<float> (fadeFraction (sessionTime, fadeInSeconds));
        const float gain = ((fade * fadeIn) * gainVolume) * headroom;

        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] = gain * velm::portable::tanh (channels[channel][i]);

        sessionTime += dt;
        ++sessionSamples;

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

void MeditationEngine::ringBells (juce::AudioBuffer<float>& buffer, int soundIndex, const BellChoice& choice,
                                  double sessionLength)
{
    const bool timed = sessionLength > 0.0;
    const double dt = 1.0 / sampleRate;
    // Stop rings no bell, and none rings while its fade runs.
    const bool strikes = choice.rings && stopFadeRemaining == noStopFade;
    const long long interval =
        choice.everyMinutes > 0 ? std::llround (choice.everyMinutes * 60.0 * sampleRate) : 0;
    const int key = soundAt (soundIndex).world.root;

    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();

    // The session's time runs on here exactly as the output pass below will count it.
    double time = sessionTime;
    long long samples = sessionSamples;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const bool inEndFade = timed && sessionLength - time <= endFadeSeconds;

        if (strikes)
        {
            const bool startBell = samples == 0;
            const bool closingBell = inEndFade && !endFadeBegun;
            // A bell due in the end fade is left to the closing bell.
            const bool intervalBell = interval > 0 && samples > 0 && samples % interval == 0 && !inEndFade;
            if (startBell || closingBell || intervalBell)
                bell.strike (key);
        }
        if (inEndFade)
            endFadeBegun = true;

        const float fadeIn =
            bellsFromTheStart ? static_cast<float> (fadeFraction (time, fadeInSeconds)) : 1.0f;
        const float ringing = bellLevel * bell.sample();
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] = fadeIn * channels[channel][i] + ringing;

        time += dt;
        ++samples;
    }
}
