#pragma once

#include "synth/Synth.h"
#include "world/Runtime.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The application's only audio source: runs one meditation session at a time.

    The message thread and the audio thread share nothing but the control block,
    the public atomics at the head of the class. Everything after it belongs to
    the audio thread (and to the constructor and prepareToPlay, which the device
    layer never runs while a block is being processed).
*/
class MeditationEngine : public juce::AudioSource
{
public:
    /** Session states published in sessionState. */
    enum State
    {
        idle = 0,
        running = 1,
        finishing = 2,
        complete = 3
    };

    /** Commands posted in command; a later post overwrites one not yet taken. */
    enum Command
    {
        none = 0,
        start = 1,
        stop = 2
    };

    /** Chosen sound: 0 "Still water", 1 "Warm light", 2 "Night sky". Written by the message thread. */
    std::atomic<int> sound{0};
    /** Session length in minutes; 0 or below means no limit. Written by the message thread. */
    std::atomic<int> minutes{10};
    /** Pending Command; the audio thread exchanges it with 0 at the top of every block. */
    std::atomic<int> command{none};
    /** Current State. Written by the audio thread and prepareToPlay. */
    std::atomic<int> sessionState{idle};
    /** Output volume, 0 to 1. Written by the message thread. */
    std::atomic<float> volume{0.5f};
    /** Reverb amount, 0 to 1. Written by the message thread. */
    std::atomic<float> reverb{0.6f};
    /** Delay amount, 0 to 1. Written by the message thread. */
    std::atomic<float> delay{0.18f};
    /** Seconds the current or last session has run. Written by the audio thread at the end of a block. */
    std::atomic<double> elapsedSeconds{0.0};

    MeditationEngine() = default;
    ~MeditationEngine() override = default;

    /** Device start or restart: prepares the synth for the rate and ends any session at once. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    /** Audio thread: renders the requested region of the device's buffer in place. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Audio thread: takes the pending command and renders one block of the session into buffer. */
    void process (juce::AudioBuffer<float>& buffer);

private:
    velm::Runtime runtime;
    velm::Synth synth;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> volumeSmoother;
    double sampleRate = 48000.0;
    double sessionTime = 0.0;
    double stopFadeRemaining = -1.0;
    double noteRemaining = 0.0;
    double noteLength = 1.0;
    int currentNote = 48;
    bool sessionActive = false;

    void takeCommand();
    void renderSession (juce::AudioBuffer<float>& buffer);

    JUCE_DECLARE_NON_COPYABLE (MeditationEngine)
};
