// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>

/** A silent audio callback that counts how often the device calls back, so that the message thread
    can tell a running device from one that has quietly stopped.

    On the audio thread it only clears its own output and bumps one lock-free atomic: no locks, no
    allocation. Added to a device manager after the real source, its silent output is mixed in as zeros.
*/
class CallbackCounter : public juce::AudioIODeviceCallback
{
public:
    CallbackCounter() = default;
    ~CallbackCounter() override = default;

    /** Callbacks so far, plus one for each device start. Any thread; wraps around. */
    std::uint32_t count() const noexcept { return callbacks.load(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}

private:
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);
    std::atomic<std::uint32_t> callbacks{0};

    JUCE_DECLARE_NON_COPYABLE (CallbackCounter)
};
