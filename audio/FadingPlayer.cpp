// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/FadingPlayer.h"

#include <algorithm>
#include <cmath>

// Scales the source's blocks by a falling ramp once a fade is asked for, and counts them, so that
// another thread can tell when the faded block has been played.
int FadingPlayer::blocksUntilPlayed (juce::AudioIODevice& device)
{
    const auto blockSize = std::max (1, device.getCurrentBufferSizeSamples());
    // Rounds up: in blocks of 2560, a latency of 5120 samples gives 2 and 5121 gives 3, for a
    // total of 5 or 6.
    const auto queuedAhead = (device.getOutputLatencyInSamples() + blockSize - 1) / blockSize;
    return 1 + 1 + queuedAhead + 1;
}

void FadingPlayer::waitUntilFadePlayed (juce::AudioIODevice& device, double deadlineMs) const
{
    if (!device.isPlaying())
        return;

    // The device asks for a block each time it has room for one, so its requests tell how far it has
    // played.
    const auto blocks = blocksUntilPlayed (device);
    // If the device stops calling back the count stands still, and only the deadline ends the
    // wait.
    while (blocksSinceFadeOut() < blocks && juce::Time::getMillisecondCounterHiRes() < deadlineMs)
        juce::Thread::sleep (1);
}

void FadingPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    juce::AudioSourcePlayer::audioDeviceAboutToStart (device);

    // At 48 kHz this is 480 samples; at least 1, since the ramp divides by it.
    if (device != nullptr)
        fadeLength =
            std::max (1, static_cast<int> (std::lround (fadeSeconds * device->getCurrentSampleRate())));
}

void FadingPlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                     float* const* outputs, int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext& context)
{
    juce::AudioSourcePlayer::audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs,
                                                               numSamples, context);
    if (!fading.load())
        return;

    // Every channel starts from the same position, so the member moves on only after the loop.
    const auto position = fadePosition;
    for (int channel = 0; channel < numOutputs; ++channel)
    {
        if (outputs[channel] == nullptr)
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            // With a length of 480, sample 0 keeps its full level, sample 240 half, and those from
            // 480 on are zero.
            const auto done = std::min (position + i, fadeLength);
            outputs[channel][i] *= static_cast<float> (fadeLength - done) / static_cast<float> (fadeLength);
        }
    }

    // The cap keeps later blocks silent and the position from overflowing.
    fadePosition = std::min (position + numSamples, fadeLength);
    blocksFaded.fetch_add (1);
}
