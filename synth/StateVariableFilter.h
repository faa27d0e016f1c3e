// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "synth/PortableMath.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace velm
{

/** The topology-preserving state-variable filter of juce::dsp::StateVariableTPTFilter, one channel,
    with the same arithmetic on every value, so that each of its responses comes out bit for bit as
    JUCE's filter of that type would give it. The one exception is the tangent of the coefficient:
    JUCE takes the C library's, whose result varies between machines, this filter the portable one;
    both are within an ULP of the true tangent in double precision, and the filter keeps it only as a
    float, so the two agree at all but the rarest cutoffs.

    The voice runs a lowpass, a highpass and a bandpass on the same input, always at the same cutoff
    and resonance. JUCE's three filters then go through the very same states, each to return one of
    the three responses that every step computes anyway; this filter takes the step once and returns
    all three. */
class StateVariableFilter
{
public:
    struct Responses
    {
        float lowpass;
        float highpass;
        float bandpass;
    };

    /** Clears the filter for a sample rate. */
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }

    /** Sets the cutoff in Hz and the resonance (above 0); the coefficients, a tangent among them, are
        recomputed only when either changes. */
    void setCutoffAndResonance (float newCutoffHz, float newResonance)
    {
        if (newCutoffHz == cutoffFrequency && newResonance == resonance)
            return;
        cutoffFrequency = newCutoffHz;
        resonance = newResonance;
        update();
    }

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    float getResonance() const noexcept { return resonance; }

    void reset() noexcept
    {
        s1 = 0.0f;
        s2 = 0.0f;
    }

    /** Flushes tiny state values to zero, as JUCE's filter does when asked. */
    void snapToZero() noexcept
    {
        juce::dsp::util::snapToZero (s1);
        juce::dsp::util::snapToZero (s2);
    }

    Responses processSample (float inputValue) noexcept
    {
        const float yHP = h * (inputValue - s1 * (g + R2) - s2);

        const float yBP = yHP * g + s1;
        s1 = yHP * g + yBP;

        const float yLP = yBP * g + s2;
        s2 = yBP * g + yLP;

        return {yLP, yHP, yBP};
    }

private:
    double sampleRate = 44100.0;
    float cutoffFrequency = 1000.0f;
    float resonance = static_cast<float> (1.0 / std::sqrt (2.0));
    float g = 0.0f;
    float h = 0.0f;
    float R2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    void update()
    {
        g = static_cast<float> (
            portable::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }
};

} // namespace velm
