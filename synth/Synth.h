// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "synth/RoomReverb.h"
#include "synth/StateVariableFilter.h"
#include "synth/SynthControls.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm
{

/** The session's monophonic voice and its finishing chain.

    A cross-fade of five oscillator shapes runs through a cross-fade of a state-variable filter's three
    responses
    and an envelope that follows the requested level; finish() then spreads a block of voice samples
    into stereo through a ping-pong delay and a reverb. Every continuously variable parameter glides
    (20 ms, the delay time 50 ms), so a change of controls never clicks.

    Audio thread only, apart from prepare(), which the device layer never runs during a block.
    prepare() is the only call that allocates.
*/
class Synth
{
public:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    using Controls = SynthControls;

    /** The smallest resonance the filter takes: it needs one above 0, and the bandpass output is
        divided by it. */
    static constexpr float lowestResonance = 0.01f;

    Synth();

    /** Sets the synth up for a sample rate and clears it; any block size will do, the chain works in
        stretches of its own. Allocates the delay lines; returns every parameter to its prepared value. */
    void prepare (double newSampleRate, int blockSize);

    /** Sets the targets of the parameters for the next block (clamped where their range demands it)
        and the reverb's room size and damping. A non-finite field leaves its parameter as it was.
        Both halves below, for a caller that runs the voice and the finishing chain together. */
    void controls (const Controls& next);

    /** The voice's half of controls(): the oscillator's and the filter's parameters and the voice level. */
    void voiceControls (const Controls& next);

    /** The finishing chain's half of controls(): delay, reverb and output level. It touches nothing that
        sample() reads, so a render may run it and finish() on another thread than the voice. */
    void finishControls (const Controls& next);

    /** The next mono voice sample for a MIDI note (a negative note keeps the previous pitch) and a
        level that the envelope follows. */
    float sample (int note, float level);

    /** Ends a block of sample() calls: the filter, which runs one sample at a time, flushes values too
        small to matter from its memory once per block. */
    void endVoiceBlock() noexcept { filter.snapToZero(); }

    /** Silences the voice and the chain: phase, envelope, filters, delay lines and reverb. The pitch and
        every parameter keep their values. */
    void reset();

    /** Runs a block of voice samples (channel 0) through the delay and the reverb, in place: stereo into
        channels 0 and 1, or their average into a single channel. */
    void finish (juce::AudioBuffer<float>& block);

    /** Oscillator frequency in Hz. */
    double getFrequency() const noexcept { return frequency; }
    /** Oscillator phase in cycles, 0 <= phase < 1. */
    double getPhase() const noexcept { return phase; }
    /** The envelope, the follower of the level argument. */
    float getEnvelope() const noexcept { return envelope; }
    /** Length of each delay line in samples. */
    std::size_t getDelayLineLength() const noexcept { return delayLeft.size(); }
    /** Weight of a Waveform in the oscillator mix. */
    const Smoother& getWaveWeight (int shape) const { return waveWeights[static_cast<std::size_t> (shape)]; }
    /** Weight of a FilterType in the filter mix. */
    const Smoother& getFilterWeight (int type) const
    {
        return filterWeights[static_cast<std::size_t> (type)];
    }
    /** Filter cutoff in Hz. */
    const Smoother& getCutoff() const noexcept { return cutoff; }
    /** Filter resonance. */
    const Smoother& getResonance() const noexcept { return resonance; }
    /** Delay time in samples. */
    const Smoother& getDelayTime() const noexcept { return delayTime; }
    /** Delay feedback. */
    const Smoother& getFeedback() const noexcept { return feedback; }
    /** Delay wet share. */
    const Smoother& getDelayMix() const noexcept { return delayMix; }
    /** The reverb's parameters (room size and damping as set by controls()). */
    const RoomReverb::Parameters& getReverbParameters() const noexcept { return reverbUnit.getParameters(); }

private:
    std::vector<float> delayLeft;
    std::vector<float> delayRight;
    std::size_t delayWrite = 0;
    Smoother delayTime;
    Smoother feedback;
    Smoother delayMix;
    double sampleRate = 44100.0;
    double phase = 0.0;
    double frequency = 261.625565;
    float envelope = 0.0f;
    float envelopeCoefficient = 0.01f;
    std::uint32_t noiseState = 0x0927AFB1u;
    // All three responses are taken on every sample, so that a change of filter type cross-fades
    // between responses that have been listening all along.
    StateVariableFilter filter;
    std::array<Smoother, Controls::waveformCount> waveWeights;
    std::array<Smoother, Controls::filterTypeCount> filterWeights;
    Smoother cutoff;
    Smoother resonance;
    Smoother voiceLevel;
    Smoother outputLevel;
    Smoother reverbMix;
    RoomReverb reverbUnit;

    // Derived from frequency and sampleRate, recomputed only when either changes, because the voice
    // is asked for the same note on every sample.
    int tunedNote = -1;
    double phaseStep = 0.0;
    int triangleHarmonics = 0;

    void tune (int note);
    void updatePhaseStep();
    /** Samples per stretch of finish(), the length of the scratch below. */
    static constexpr std::size_t finishStretchLength = 256;
    // What the delay hands on to the mix in a stretch, and the reverb's copy of it.
    std::array<float, finishStretchLength> delayedLeft{};
    std::array<float, finishStretchLength> delayedRight{};
    std::array<float, finishStretchLength> reverbLeft{};
    std::array<float, finishStretchLength> reverbRight{};

    /** Runs count samples, at most finishStretchLength, through the chain (see finish()). */
    void finishStretch (float* first, float* second, std::size_t count);
};

} // namespace velm
