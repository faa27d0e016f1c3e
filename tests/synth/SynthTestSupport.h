// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/SessionDefaults.h"
#include "engine/Sounds.h"
#include "synth/Synth.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace synth_test
{

/** The synth's controls, by default those the engine sets for "Still water" at the default reverb and
    delay amounts. */
struct Controls : velm::SynthControls
{
    Controls()
        : velm::SynthControls (soundControls (0, session_defaults::reverb, session_defaults::delay))
    {
    }

    void applyTo (velm::Synth& synth) const { synth.controls (*this); }
};

/** Samples of a 20 ms glide at a rate. */
inline int glideSamples (double sampleRate)
{
    return static_cast<int> (std::floor (sampleRate * 0.02));
}

inline std::uint32_t bitsOf (float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

/** Left and right outputs of a stretch of the finishing chain. */
struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

/** Runs input through synth.finish in blocks of blockSize with every channel holding the input, as the
    engine writes it; a one-channel block's output is reported on both sides. */
inline Stereo finishSignal (velm::Synth& synth, const std::vector<float>& input, int channels = 2,
                            int blockSize = 512)
{
    Stereo out;
    juce::AudioBuffer<float> block (channels, blockSize);

    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (blockSize))
    {
        const auto count = std::min (input.size() - start, static_cast<std::size_t> (blockSize));
        block.setSize (channels, static_cast<int> (count), false, false, true);

        for (int channel = 0; channel < channels; ++channel)
            for (std::size_t i = 0; i < count; ++i)
                block.setSample (channel, static_cast<int> (i), input[start + i]);

        synth.finish (block);

        for (std::size_t i = 0; i < count; ++i)
        {
            out.left.push_back (block.getSample (0, static_cast<int> (i)));
            out.right.push_back (block.getSample (channels > 1 ? 1 : 0, static_cast<int> (i)));
        }
    }

    return out;
}

} // namespace synth_test
