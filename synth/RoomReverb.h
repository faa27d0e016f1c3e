// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <vector>

namespace velm
{

/** The finishing chain's reverb: JUCE's Reverb (Freeverb's eight parallel combs and four allpasses
    per side), computed with the same operations on every value, so that every sample comes out bit
    for bit as JUCE's would on this machine, its parameter glides and its undenormalising included.

    JUCE runs all 24 delay lines for one sample before the next and wraps each of them with an integer
    division; that made it the dearest part of the voice. Here each comb runs through a stretch of
    samples on its own, its state held in registers, four combs side by side in the lanes of one
    vector, and a comparison wraps the lines. setSampleRate() is the only call that allocates. */
class RoomReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    RoomReverb();

    /** Sizes the delay lines for a rate and clears them; the glides jump to their targets. */
    void setSampleRate (double sampleRate);

    /** New targets for the glides, reached in 10 ms. */
    void setParameters (const Parameters& newParameters);
    const Parameters& getParameters() const noexcept { return parameters; }

    /** Silences the delay lines; the glides go on as they were. */
    void reset();

    /** Reverberates numSamples stereo samples in place. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** Four lanes of single-precision floats; each operation on them rounds every lane exactly as
        the same operation on one float would. */
    using Lanes = float __attribute__ ((vector_size (16)));

    static constexpr std::size_t combsPerSide = 8;
    static constexpr std::size_t lanes = 4;
    static constexpr std::size_t groupCount = 2 * combsPerSide / lanes;
    static constexpr std::size_t allPassCount = 4;
    /** Samples per stretch, the length of the scratch below. */
    static constexpr std::size_t stretch = 256;

    /** Four combs of one side, which take the same input and share nothing else. */
    struct CombGroup
    {
        std::array<std::vector<float>, lanes> lines;
        std::array<std::size_t, lanes> index{};
        Lanes last{};
    };

    struct AllPassFilter
    {
        std::vector<float> buffer;
        std::size_t index = 0;
    };

    /** Groups 0 and 1 are the left side's combs 0..3 and 4..7, groups 2 and 3 the right side's. */
    std::array<CombGroup, groupCount> combGroups;
    std::array<std::array<AllPassFilter, allPassCount>, 2> allPasses;
    Smoother damping;
    Smoother feedback;
    Smoother dryGain;
    Smoother wetGain1;
    Smoother wetGain2;
    float gain = 0.0f;
    Parameters parameters;

    // Scratch of one stretch: what every sample feeds the combs with, and what the combs give.
    std::array<float, stretch> inputs{};
    std::array<float, stretch> damps{};
    std::array<float, stretch> feedbacks{};
    std::array<std::array<Lanes, stretch>, groupCount> combOutputs{};
    std::array<std::array<float, stretch>, 2> sums{};

    void processStretch (float* left, float* right, std::size_t count) noexcept;
    void runCombs (CombGroup& group, std::array<Lanes, stretch>& outputs, std::size_t count) noexcept;
    static void runAllPass (AllPassFilter& allPass, float* signal, std::size_t count) noexcept;
};

} // namespace velm
