#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** Asks for real-time scheduling for the thread that calls the audio device back, where the system
    allows it (a real-time priority limit, RLIMIT_RTPRIO, above zero, or the right to raise priorities),
    so that a busy machine does not starve the audio. Where it is refused, the thread keeps its ordinary
    scheduling and nothing is said.

    Added to a device manager as a silent callback: at the first block after each device start it makes
    one scheduling call on the audio thread, which neither allocates nor waits.
*/
class RealtimeAudioThread : public juce::AudioIODeviceCallback
{
public:
    /** The real-time priority asked for, or the highest the limit allows if that is lower. */
    static constexpr int wantedPriority = 10;

    RealtimeAudioThread() = default;
    ~RealtimeAudioThread() override = default;

    /** The kernel's id of the audio thread last seen, 0 before the first block. Any thread. */
    int audioThreadId() const noexcept { return threadId.load(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { raisePending.store (true); }
    void audioDeviceStopped() override {}

private:
    std::atomic<bool> raisePending{false};
    std::atomic<int> threadId{0};

    JUCE_DECLARE_NON_COPYABLE (RealtimeAudioThread)
};
