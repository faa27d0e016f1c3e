// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace velm
{

/** The synthesiser's parameters for a block, as Synth::controls takes them. The defaults are the
    values the synth is prepared with, apart from the reverb's room size and damping, which keep
    JUCE's own until the first controls() call. */
struct SynthControls
{
    /** Shapes of the oscillator, as indices of the waveform weights. */
    enum Waveform
    {
        sine = 0,
        triangle = 1,
        saw = 2,
        square = 3,
        noise = 4,
        waveformCount = 5
    };

    /** Filter types, as indices of the filters and their weights (not JUCE's enumeration order). */
    enum FilterType
    {
        lowpass = 0,
        highpass = 1,
        bandpass = 2,
        filterTypeCount = 3
    };

    /** A Waveform; any other value fades every shape to silence. */
    int waveform = saw;
    /** A FilterType; any other value fades every filter to silence. */
    int filterType = lowpass;
    /** Filter cutoff in Hz, held to 20 Hz .. 0.45 x the sample rate. */
    float cutoffHz = 4000.0f;
    /** Filter resonance (Q); the bandpass output is divided by it. */
    float resonance = 0.7071f;
    /** Linear gain of the voice. */
    float voiceLevel = 0.7f;
    /** Reverb wet share, 0..1. */
    float reverbMix = 0.2f;
    /** The reverb's room size, held to 0..1. */
    float roomSize = 0.5f;
    /** The reverb's damping, held to 0..1. */
    float damping = 0.5f;
    /** Linear gain of the finished stereo output. */
    float outputLevel = 0.6f;
    /** Delay time in milliseconds, held to 20..2000. */
    float delayMs = 375.0f;
    /** Delay feedback, held to 0..0.9. */
    float feedback = 0.35f;
    /** Delay wet share, held to 0..1. */
    float delayMix = 0.0f;
};

} // namespace velm
