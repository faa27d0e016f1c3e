// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Synth.h"

#include "synth/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace velm
{

void Synth::finish (juce::AudioBuffer<float>& block)
{
    const int channels = block.getNumChannels();
    float* const first = channels > 0 ? block.getWritePointer (0) : nullptr;
    float* const second = channels > 1 ? block.getWritePointer (1) : nullptr;
    const auto numSamples = static_cast<std::size_t> (std::max (block.getNumSamples(), 0));

    for (std::size_t start = 0; start < numSamples; start += finishStretchLength)
    {
        const std::size_t count = std::min (finishStretchLength, numSamples - start);
        finishStretch (first != nullptr ? first + start : nullptr,
                       second != nullptr ? second + start : nullptr, count);
    }
}

void Synth::finishStretch (float* first, float* second, std::size_t count)
{
    const std::size_t length = delayLeft.size();

    for (std::size_t i = 0; i < count; ++i)
    {
        // Without channels the chain still runs, on silence, so that its glides, delay lines and
        // reverb stay in step with the voice, which the owner advances through every block.
        const float input = first != nullptr ? first[i] : 0.0f;

        const float d = delayTime.getNextValue();
        double readPosition = static_cast<double> (delayWrite) - static_cast<double> (d);

        if (readPosition < 0.0)
            readPosition += static_cast<double> (length);

        const auto j = static_cast<std::size_t> (readPosition);
        const auto f = static_cast<float> (readPosition - static_cast<double> (j));
        const std::size_t next = j + 1 == length ? 0 : j + 1;
        const float leftTap = delayLeft[j] * (1.0f - f) + delayLeft[next] * f;
        const float rightTap = delayRight[j] * (1.0f - f) + delayRight[next] * f;

        const float g = feedback.getNextValue();
        const float m = delayMix.getNextValue();

        // Ping-pong: the input enters the left line only and each line feeds the other, so the echoes
        // alternate left, right, left. Only the left line's input is saturated.
        delayLeft[delayWrite] = portable::tanh (input + g * rightTap);
        delayRight[delayWrite] = g * leftTap;
        delayWrite = delayWrite + 1 == length ? 0 : delayWrite + 1;

        delayedLeft[i] = (1.0f - m) * input + m * leftTap;
        delayedRight[i] = (1.0f - m) * input + m * rightTap;
    }

    // Nothing the reverb holds feeds back into the delay, so it takes the whole stretch at once. It is
    // set fully wet, so what it leaves in the pair is the reverberated signal alone.
    std::copy_n (delayedLeft.begin(), count, reverbLeft.begin());
    std::copy_n (delayedRight.begin(), count, reverbRight.begin());
    reverbUnit.processStereo (reverbLeft.data(), reverbRight.data(), static_cast<int> (count));

    for (std::size_t i = 0; i < count; ++i)
    {
        const float v = reverbMix.getNextValue();
        const float o = outputLevel.getNextValue();
        const float left = o * ((1.0f - v) * delayedLeft[i] + v * reverbLeft[i]);
        const float right = o * ((1.0f - v) * delayedRight[i] + v * reverbRight[i]);

        if (second != nullptr)
        {
            first[i] = left;
            second[i] = right;
        }
        else if (first != nullptr)
        {
            first[i] = (left + right) * 0.5f;
        }
    }
}

} // namespace velm
