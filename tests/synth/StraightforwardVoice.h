// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "synth/PortableMath.h"
#include "synth/Waveforms.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace synth_test
{

/** The triangle as defined: odd harmonics k with alternating signs, one sine each, stopping before the
    first at or above 0.45 x rate and after k = 31. */
inline float directTriangle (double phase, double frequency, double rate)
{
    constexpr double pi = 3.14159265358979323846;
    float sum = 0.0f;

    for (int k = 1;; k += 2)
    {
        if (frequency * k >= 0.45 * rate)
            break;

        const double sign = k % 4 == 1 ? 1.0 : -1.0;
        sum += static_cast<float> (sign * std::sin (2.0 * pi * phase * k) / (k * k));

        if (!(k < 30))
            break;
    }

    return sum * static_cast<float> (8.0 / (pi * pi));
}

/** The voice computed the plain way, step by step as it is defined: the pitch from the note on every
    sample, one sine per triangle harmonic, and the filters' cutoff and resonance set on every sample,
    with the same portable functions as the product, which their own tests check.
    The product voice must match it bit for bit, apart from the triangle, which it may compute
    differently within 1e-6. Valid arguments only: it has none of the product's guards. */
class StraightforwardVoice
{
public:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Filter = juce::dsp::StateVariableTPTFilter<float>;

    // Sets the starting sound without a ramp: saw (index 2), low-pass (index 0), 4000 Hz. The last
    // frequency and the noise state are left as they are, so a second call does not restart the
    // noise.
    void prepare (double rate)
    {
        sampleRate = rate;
        // The glide lasts 20 ms, which is 960 samples at 48 kHz.
        const int ramp = static_cast<int> (std::floor (sampleRate * 0.02));
        const std::array<Filter::Type, 3> types{Filter::Type::lowpass, Filter::Type::highpass,
                                                Filter::Type::bandpass};

        for (std::size_t k = 0; k < 3; ++k)
        {
            filters[k].prepare ({sampleRate, 512, 1});
            filters[k].setType (types[k]);
            filterWeights[k].reset (ramp);
            filterWeights[k].setCurrentAndTargetValue (k == 0 ? 1.0f : 0.0f);
        }

        for (std::size_t k = 0; k < 5; ++k)
        {
            waveWeights[k].reset (ramp);
            waveWeights[k].setCurrentAndTargetValue (k == 2 ? 1.0f : 0.0f);
        }

        for (auto* smoother : {&cutoff, &resonance, &voiceLevel})
            smoother->reset (ramp);

        cutoff.setCurrentAndTargetValue (4000.0f);
        resonance.setCurrentAndTargetValue (0.7071f);
        voiceLevel.setCurrentAndTargetValue (0.7f);
        // One-pole smoothing with a time constant of 0.35 s: after that time the envelope has
        // covered about 63% of the way to its level. At 48 kHz the coefficient is about 1 / 16800.
        envelopeCoefficient = static_cast<float> (1.0 - velm::portable::exp (-1.0 / (sampleRate * 0.35)));
        phase = 0.0;
        envelope = 0.0f;
    }

    // Changes targets only, so a new waveform or filter type crossfades over the ramp: one weight
    // falls to 0 while another rises to 1. The resonance must be above zero, because sample
    // divides by it.
    void controls (int waveform, int filterType, float cutoffHz, float newResonance, float newVoiceLevel)
    {
        for (int k = 0; k < 5; ++k)
            waveWeights[static_cast<std::size_t> (k)].setTargetValue (k == waveform ? 1.0f : 0.0f);

        for (int k = 0; k < 3; ++k)
            filterWeights[static_cast<std::size_t> (k)].setTargetValue (k == filterType ? 1.0f : 0.0f);

        // The upper limit is 21600 Hz at 48 kHz.
        cutoff.setTargetValue (std::clamp (cutoffHz, 20.0f, static_cast<float> (0.45 * sampleRate)));
        resonance.setTargetValue (newResonance);
        voiceLevel.setTargetValue (newVoiceLevel);
    }

    float sample (int note, float level)
    {
        if (note >= 0)
            frequency = 440.0 * velm::portable::twoToTwelfths (note - 69);

        const double p = phase;
        const double dt = frequency / sampleRate;
        const double h = std::min (dt, 0.45);

        // The correction itself is checked on its own by its properties.
        const auto polyBlep = [h] (double t) { return velm::waveforms::polyBlep (t, h); };
        const auto frac = [] (double x) { return x - std::floor (x); };

        const auto sine = static_cast<float> (velm::portable::sinOfTurns (p));
        const auto saw = static_cast<float> (2.0 * p - 1.0) - static_cast<float> (polyBlep (p));
        const auto square = (p < 0.5 ? 1.0f : -1.0f) + static_cast<float> (polyBlep (p)) -
                            static_cast<float> (polyBlep (frac (p + 0.5)));

        const float triangle = directTriangle (p, frequency, sampleRate);

        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        const auto noise = static_cast<float> (2.0 * noiseState / 4294967295.0 - 1.0);

        const float w0 = waveWeights[0].getNextValue();
        const float w1 = waveWeights[1].getNextValue();
        const float w2 = waveWeights[2].getNextValue();
        const float w3 = waveWeights[3].getNextValue();
        const float w4 = waveWeights[4].getNextValue();
        const float x = sine * w0 + triangle * w1 + saw * w2 + square * w3 + noise * w4;

        phase = frac (p + h);

        const float c = cutoff.getNextValue();
        const float q = resonance.getNextValue();
        std::array<float, 3> y{};
        std::array<float, 3> f{};

        for (std::size_t k = 0; k < 3; ++k)
        {
            filters[k].setCutoffFrequency (c);
            filters[k].setResonance (q);
            y[k] = filters[k].processSample (0, x);
            f[k] = filterWeights[k].getNextValue();
        }

        envelope += (level - envelope) * envelopeCoefficient;
        const float v = voiceLevel.getNextValue();
        const float out = y[0] * f[0] + y[1] * f[1] + (y[2] / q) * f[2];

        return velm::portable::tanh (0.3f * out) * envelope * v;
    }

    /** The filters' tidy-up that the product's voice does once per block. */
    void endBlock()
    {
        for (auto& filter : filters)
            filter.snapToZero();
    }

private:
    double sampleRate = 44100.0;
    // In turns, from 0 up to but not including 1.
    double phase = 0.0;
    double frequency = 261.625565;
    float envelope = 0.0f;
    float envelopeCoefficient = 0.01f;
    // Must not be zero: the shifts and exclusive-ors would then give zero for good.
    std::uint32_t noiseState = 0x0927AFB1u;
    std::array<Filter, 3> filters;
    std::array<Smoother, 5> waveWeights;
    std::array<Smoother, 3> filterWeights;
    Smoother cutoff;
    Smoother resonance;
    Smoother voiceLevel;
};

} // namespace synth_test
