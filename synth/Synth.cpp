// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Synth.h"

#include "synth/PortableMath.h"
#include "synth/Waveforms.h"
#include "world/Xorshift.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velm
{

namespace
{

double fractionalPart (double x)
{
    return x - std::floor (x);
}

/** A non-finite argument is ignored: one NaN would stay in the filters, the delay lines and the
    reverb for the rest of a session. */
void glideIfFinite (Synth::Smoother& smoother, float argument, float target)
{
    if (std::isfinite (argument))
        smoother.setTargetValue (target);
}

} // namespace

Synth::Synth()
{
    updatePhaseStep();
}

void Synth::prepare (double newSampleRate, int /* blockSize: the chain works in stretches of its own */)
{
    sampleRate = newSampleRate;
    reverbUnit.setSampleRate (sampleRate);

    const int ramp = static_cast<int> (std::floor (sampleRate * 0.02));
    const Controls prepared{};
    filter.prepare (sampleRate);

    for (std::size_t k = 0; k < filterWeights.size(); ++k)
    {
        filterWeights[k].reset (ramp);
        filterWeights[k].setCurrentAndTargetValue (static_cast<int> (k) == prepared.filterType ? 1.0f : 0.0f);
    }

    for (std::size_t k = 0; k < waveWeights.size(); ++k)
    {
        waveWeights[k].reset (ramp);
        waveWeights[k].setCurrentAndTargetValue (static_cast<int> (k) == prepared.waveform ? 1.0f : 0.0f);
    }

    const std::array<std::pair<Smoother*, float>, 5> voiceParameters{{{&cutoff, prepared.cutoffHz},
                                                                      {&resonance, prepared.resonance},
                                                                      {&voiceLevel, prepared.voiceLevel},
                                                                      {&outputLevel, prepared.outputLevel},
                                                                      {&reverbMix, prepared.reverbMix}}};

    for (const auto& [smoother, value] : voiceParameters)
    {
        smoother->reset (ramp);
        smoother->setCurrentAndTargetValue (value);
    }

    // 2.1 seconds covers the longest delay time, 2 s, with room to spare; the two guard samples keep
    // the interpolating read clear of the write index.
    const auto lineLength = static_cast<std::size_t> (std::ceil (2.1 * sampleRate)) + 2;
    delayLeft.assign (lineLength, 0.0f);
    delayRight.assign (lineLength, 0.0f);

    delayTime.reset (static_cast<int> (std::floor (sampleRate * 0.05)));
    delayTime.setCurrentAndTargetValue (
        static_cast<float> (sampleRate * (static_cast<double> (prepared.delayMs) / 1000.0)));
    feedback.reset (ramp);
    feedback.setCurrentAndTargetValue (prepared.feedback);
    delayMix.reset (ramp);
    delayMix.setCurrentAndTargetValue (prepared.delayMix);

    envelopeCoefficient = static_cast<float> (1.0 - portable::exp (-1.0 / (sampleRate * 0.35)));
    updatePhaseStep();

    reset();
}

void Synth::controls (const Controls& next)
{
    voiceControls (next);
    finishControls (next);
}

void Synth::voiceControls (const Controls& next)
{
    for (std::size_t k = 0; k < waveWeights.size(); ++k)
        waveWeights[k].setTargetValue (static_cast<int> (k) == next.waveform ? 1.0f : 0.0f);

    for (std::size_t k = 0; k < filterWeights.size(); ++k)
        filterWeights[k].setTargetValue (static_cast<int> (k) == next.filterType ? 1.0f : 0.0f);

    const auto highestCutoff = static_cast<float> (waveforms::highestStep * sampleRate);
    glideIfFinite (cutoff, next.cutoffHz, std::clamp (next.cutoffHz, 20.0f, highestCutoff));
    glideIfFinite (resonance, next.resonance, std::max (next.resonance, lowestResonance));
    glideIfFinite (voiceLevel, next.voiceLevel, next.voiceLevel);
}

void Synth::finishControls (const Controls& next)
{
    glideIfFinite (reverbMix, next.reverbMix, next.reverbMix);
    glideIfFinite (outputLevel, next.outputLevel, next.outputLevel);
    glideIfFinite (delayTime, next.delayMs,
                   std::clamp (next.delayMs, 20.0f, 2000.0f) * static_cast<float> (sampleRate) * 0.001f);
    glideIfFinite (feedback, next.feedback, std::clamp (next.feedback, 0.0f, 0.9f));
    glideIfFinite (delayMix, next.delayMix, std::clamp (next.delayMix, 0.0f, 1.0f));

    // The reverb diverges outside its documented range (a room size above about 1.07 feeds its combs
    // back with a gain above 1), so both are held to 0..1.
    auto reverbParameters = reverbUnit.getParameters();

    if (std::isfinite (next.roomSize))
        reverbParameters.roomSize = std::clamp (next.roomSize, 0.0f, 1.0f);

    if (std::isfinite (next.damping))
        reverbParameters.damping = std::clamp (next.damping, 0.0f, 1.0f);

    reverbParameters.wetLevel = 1.0f;
    reverbParameters.dryLevel = 0.0f;
    reverbParameters.width = 1.0f;
    reverbParameters.freezeMode = 0.0f;
    reverbUnit.setParameters (reverbParameters);
}

float Synth::sample (int note, float level)
{
    tune (note);

    const double p = phase;
    const double h = phaseStep;
    const double sinOfPhase = portable::sinOfTurns (p);

    const auto sineValue = [&] { return static_cast<float> (sinOfPhase); };
    const auto triangleValue = [&] { return waveforms::additiveTriangle (sinOfPhase, triangleHarmonics); };
    const auto sawValue = [&]
    { return static_cast<float> (2.0 * p - 1.0) - static_cast<float> (waveforms::polyBlep (p, h)); };
    const auto squareValue = [&]
    {
        return (p < 0.5 ? 1.0f : -1.0f) + static_cast<float> (waveforms::polyBlep (p, h)) -
               static_cast<float> (waveforms::polyBlep (fractionalPart (p + 0.5), h));
    };

    // The noise advances on every sample, heard or not, so that its sequence does not depend on the
    // shape of the sound.
    noiseState = xorshift32 (noiseState);
    const auto noiseValue = [&] { return static_cast<float> (2.0 * noiseState / 4294967295.0 - 1.0); };

    const float sineWeight = waveWeights[Controls::sine].getNextValue();
    const float triangleWeight = waveWeights[Controls::triangle].getNextValue();
    const float sawWeight = waveWeights[Controls::saw].getNextValue();
    const float squareWeight = waveWeights[Controls::square].getNextValue();
    const float noiseWeight = waveWeights[Controls::noise].getNextValue();

    // A shape at weight 0 adds a signed zero to the mix, and adding a zero changes a sum only while
    // the sum is zero itself: a sum of the heard shapes alone, in the same order, differs from the
    // whole at most in the sign of a zero result. So the shapes nobody hears (usually four of the
    // five) are left uncomputed, and only a zero is summed again in full.
    float x = 0.0f;
    bool anyHeard = false;
    const auto addHeard = [&] (float weight, const auto& value)
    {
        if (weight == 0.0f)
            return;
        const float term = value() * weight;
        x = anyHeard ? x + term : term;
        anyHeard = true;
    };
    addHeard (sineWeight, sineValue);
    addHeard (triangleWeight, triangleValue);
    addHeard (sawWeight, sawValue);
    addHeard (squareWeight, squareValue);
    addHeard (noiseWeight, noiseValue);

    if (x == 0.0f)
        x = sineValue() * sineWeight + triangleValue() * triangleWeight + sawValue() * sawWeight +
            squareValue() * squareWeight + noiseValue() * noiseWeight;

    phase = fractionalPart (p + h);

    const float c = cutoff.getNextValue();
    const float q = resonance.getNextValue();
    filter.setCutoffAndResonance (c, q);

    const auto responses = filter.processSample (x);
    const float lowpassOut = responses.lowpass;
    const float lowpassWeight = filterWeights[Controls::lowpass].getNextValue();
    const float highpassOut = responses.highpass;
    const float highpassWeight = filterWeights[Controls::highpass].getNextValue();
    const float bandpassOut = responses.bandpass;
    const float bandpassWeight = filterWeights[Controls::bandpass].getNextValue();

    // A non-finite level would stay in the envelope, and from there in the delay lines and the reverb.
    if (std::isfinite (level))
        envelope += (level - envelope) * envelopeCoefficient;

    const float v = voiceLevel.getNextValue();

    // The bandpass peaks at the resonance; dividing by it brings its peak to unity like the others.
    const float y =
        lowpassOut * lowpassWeight + highpassOut * highpassWeight + (bandpassOut / q) * bandpassWeight;

    return portable::tanh (0.3f * y) * envelope * v;
}

void Synth::reset()
{
    phase = 0.0;
    envelope = 0.0f;
    delayWrite = 0;
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    reverbUnit.reset();

    filter.reset();
}

void Synth::tune (int note)
{
    if (note < 0 || note == tunedNote)
        return;

    tunedNote = note;
    frequency = 440.0 * portable::twoToTwelfths (note - 69);
    updatePhaseStep();
}

void Synth::updatePhaseStep()
{
    // Above 0.45 x sampleRate the oscillator is held at that rate rather than folding back.
    phaseStep = std::min (frequency / sampleRate, waveforms::highestStep);
    triangleHarmonics = waveforms::triangleHarmonicCount (frequency, sampleRate);
}

} // namespace velm
