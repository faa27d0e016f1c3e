// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** The view's audio source player, which can let the sound die away before the device closes.

    A device closed while a session plays is cut where its stream stands, mid-waveform, which the user
    hears as a click. fadeOut() makes the output fall linearly to silence over fadeSeconds from the next
    block on, and keeps it silent; waitUntilFadePlayed() waits until the device has taken the faded
    block for good. Until fadeOut() the output is exactly the source's.

    On the audio thread the fade costs a multiplication per sample and two lock-free atomics: no locks,
    no allocation.
*/
class FadingPlayer : public juce::AudioSourcePlayer
{
public:
    static constexpr double fadeSeconds = 0.01;

    FadingPlayer() = default;
    ~FadingPlayer() override = default;

    /** Starts the fade at the next block. Any thread. */
    void fadeOut() noexcept { fading.store (true); }

    /** Blocks the device has asked for since fadeOut(), the faded one included. Any thread. */
    int blocksSinceFadeOut() const noexcept { return blocksFaded.load(); }

    /** How many blocks a device asks for, from the faded one on, until it has taken that block for
        good: the faded block, one once it is written, one for each block the device's latency puts
        ahead of it, and one that a sound server asks for early, to cover its own sink's latency (as
        PulseAudio does). */
    static int blocksUntilPlayed (juce::AudioIODevice&);

    /** After fadeOut(), waits until the device has taken the faded block, or until the millisecond
        counter reaches deadlineMs; at once if the device is not playing. Message thread. */
    void waitUntilFadePlayed (juce::AudioIODevice&, double deadlineMs) const;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;

private:
    static_assert (std::atomic<int>::is_always_lock_free);
    std::atomic<bool> fading{false};
    std::atomic<int> blocksFaded{0};
    // Audio thread only, apart from a device start.
    int fadeLength = 1;
    int fadePosition = 0;

    JUCE_DECLARE_NON_COPYABLE (FadingPlayer)
};
