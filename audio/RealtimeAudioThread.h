// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <semaphore.h>

/** Asks for real-time scheduling for the threads that carry the audio, where the system allows it (a
    real-time priority limit, RLIMIT_RTPRIO, above zero, or the right to raise priorities), so that a
    busy machine does not starve the audio: the thread that calls the audio device back and, through
    ALSA's PulseAudio plugin, the sound server's client thread inside the app, which hands each block
    on to the server. Where it is refused, a thread keeps its ordinary scheduling, and its kernel id goes
    to whoever waits in waitForRefusedThread, to ask the system's real-time broker on its behalf.

    Added to a device manager as a silent callback. When a device starts, on the thread that starts it,
    it raises the sound server's client threads; at the first block after that it names the audio thread
    audioThreadName, makes one scheduling call on it and, if that is refused, posts a semaphore, none of
    which allocates, locks or waits.
*/
class RealtimeAudioThread : public juce::AudioIODeviceCallback
{
public:
    /** The real-time priority asked for, or the highest the limit allows if that is lower. */
    static constexpr int wantedPriority = 10;

    /** The name the audio thread is given, so that it can be told apart (in /proc, by rtkit) on every
        JUCE: JUCE 8 names it "JUCE v8.0.6: ALSA", which is longer than the kernel's 15 characters and
        refused, so that the thread would go by the process's name. */
    static constexpr const char* audioThreadName = "quenari-audio";

    RealtimeAudioThread();
    ~RealtimeAudioThread() override;

    /** The kernel's id of the audio thread last seen, 0 before the first block. Any thread. */
    int audioThreadId() const noexcept { return lastAudioThreadId.load(); }

    /** Waits until an audio thread has been refused real-time scheduling and returns its kernel id;
        returns 0 once stopWaiting has been called. One thread, never the audio thread. A refusal made
        before the wait began is not lost; of several of one kind made before it returns, the latest
        counts. */
    int waitForRefusedThread();

    /** Ends the wait in waitForRefusedThread, now and for good. Any thread. */
    void stopWaiting();

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}

private:
    enum RefusedThread
    {
        audioCallbackThread,
        soundServerClientThread
    };

    void handOver (RefusedThread, int refusedThreadId);

    std::atomic<bool> raisePending{false};
    std::atomic<int> lastAudioThreadId{0};
    // The refused audio thread and the refused client thread, each until a wait takes it.
    std::array<std::atomic<int>, 2> refusedThreadIds{};
    std::atomic<bool> waitStopped{false};
    // Posted at each refusal and at the end of waiting: sem_post is safe on the audio thread, as it
    // is in a signal handler.
    sem_t refusals{};

    JUCE_DECLARE_NON_COPYABLE (RealtimeAudioThread)
};
