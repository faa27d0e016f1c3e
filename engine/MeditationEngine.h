// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/BellChoices.h"
#include "engine/SessionDefaults.h"
#include "engine/SessionVoice.h"
#include "synth/StruckBell.h"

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

    /** Chosen sound, an index of SOUNDS. Written by the message thread. */
    std::atomic<int> sound{session_defaults::sound};
    /** Session length in minutes; 0 or below means no limit. Written by the message thread. */
    std::atomic<int> minutes{session_defaults::minutes};
    /** Pending Command; the audio thread exchanges it with 0 at the top of every block. */
    std::atomic<int> command{none};
    /** Current State. Written by the audio thread and prepareToPlay. */
    std::atomic<int> sessionState{idle};
    /** Output volume, 0 to 1. Written by the message thread. */
    std::atomic<float> volume{session_defaults::volume};
    /** Reverb amount, 0 to 1. Written by the message thread. */
    std::atomic<float> reverb{session_defaults::reverb};
    /** Delay amount, 0 to 1. Written by the message thread. */
    std::atomic<float> delay{session_defaults::delay};
    /** Seconds the current or last session has run. Written by the audio thread at the end of a block. */
    std::atomic<double> elapsedSeconds{0.0};
    /** When the bell rings, an index of BELL_CHOICES. Written by the message thread. */
    std::atomic<int> bells{session_defaults::bells};

    MeditationEngine() = default;
    ~MeditationEngine() override = default;

    /** Device start or restart: prepares the synth for the rate and ends any session at once. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    /** Audio thread: renders the requested region of the device's buffer in place. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Audio thread: takes the pending command and renders one block of the session into buffer. */
    void process (juce::AudioBuffer<float>& buffer);

    // The stages of process(), for an offline render that computes the voice of the next block on a
    // second thread while it finishes this one: renderVoice() and finishBlock() write nothing that the
    // other reads. takeCommand() belongs with finishBlock(), but a start, which resets the voice, must
    // be taken while no renderVoice() runs. After the block in which the session ends, process() also
    // resets the voice; a render that stops there need not.

    /** Takes the pending command; true while a session runs, so that the block is to be rendered. */
    bool takeCommand();
    /** The voice of the block, into every channel of buffer. */
    void renderVoice (juce::AudioBuffer<float>& buffer);
    /** The rest of a block that renderVoice() made, in place: the delay and the reverb, the fades, the
        volume and the soft clip, and the session's end. */
    void finishBlock (juce::AudioBuffer<float>& buffer);

    /** Who hears of every note the sessions play, on the audio thread; none by default. Set it only
        while no block is being processed. */
    void setNoteListener (NoteListener* newListener) noexcept { noteListener = newListener; }

private:
    SessionVoice voice;
    velm::StruckBell bell;
    NoteListener* noteListener = nullptr;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> volumeSmoother;
    double sampleRate = 48000.0;
    double sessionTime = 0.0;
    // The session's samples so far, which the interval bells are counted in: a sum of sample periods
    // drifts away from whole minutes.
    long long sessionSamples = 0;
    double stopFadeRemaining = -1.0;
    bool sessionActive = false;
    // Whether the session began with bells on. Its first bell rings as it starts, before the fade-in
    // has let anything through, so in such a session the fade-in works on the voice alone, before the
    // delay and the reverb, rather than on all that comes out of them.
    bool bellsFromTheStart = false;
    // Whether the end fade has begun, so that the closing bell rings once, as it begins.
    bool endFadeBegun = false;

    /** The stretch of finishBlock() before the delay and the reverb in a session that has or had bells:
        the voice's fade-in, and the bell, struck where the choice and the session's time say. */
    void ringBells (juce::AudioBuffer<float>& buffer, int soundIndex, const BellChoice& choice,
                    double sessionLength);

    JUCE_DECLARE_NON_COPYABLE (MeditationEngine)
};
