// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/CallbackCounter.h"

void CallbackCounter::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                        int numOutputs, int numSamples,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    callbacks.fetch_add (1);
}

void CallbackCounter::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // A (re)started device counts as alive from its start, before its first block arrives.
    callbacks.fetch_add (1);
}
