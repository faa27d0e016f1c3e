// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Sounds.h"
#include "synth/Synth.h"
#include "world/Runtime.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Told of every note a session sounds, on the thread that renders it. */
class NoteListener
{
public:
    virtual ~NoteListener() = default;

    /** A note sounded at sample sampleInBlock of the block being rendered: its MIDI number and its
        length in seconds. */
    virtual void noteSounded (int sampleInBlock, int note, double seconds) = 0;
};

/** The sound of a session before the engine's fades and volume: the world deals and drops notes, each
    note starts a linear envelope over its length, and the synth plays the current note at that level.

    Audio thread only, apart from prepare(), which the device layer never runs during a block. */
class SessionVoice
{
public:
    /** Sets the synth up for a rate and the largest block size (allocating its delay lines) and resets
        the world. */
    void prepare (double sampleRate, int blockSize);

    /** Silences the synth and restarts the world; the pitch and the synth's controls stay. */
    void reset();

    /** The voice's block set-up: the world's settings and the voice's controls of a sound (see
        soundAt) at the user's reverb and delay amounts, 0..1. A change of sound restarts the world and
        cuts the sounding note's envelope. */
    void configureVoice (int sound, float reverbAmount, float delayAmount);

    /** Renders the voice into every channel of buffer; listener, when given, hears of every note. */
    void renderVoice (juce::AudioBuffer<float>& buffer, NoteListener* listener);

    /** The finishing chain's block set-up, the rest of the same sound's controls. */
    void configureFinish (int sound, float reverbAmount, float delayAmount);

    /** Runs a block that renderVoice() made through the synth's delay and reverb, in place. Shares no
        state with the two calls above, so an offline render may run these two on another thread, a
        block behind them. */
    void finish (juce::AudioBuffer<float>& buffer);

    /** Steps the world and the envelopes through numSamples exactly as renderVoice() does, without the
        synth, for those who only want the notes. */
    void renderNotes (int numSamples, NoteListener& listener);

    const velm::Runtime& getWorld() const noexcept { return runtime; }
    const velm::Synth& getSynth() const noexcept { return synth; }

private:
    velm::Runtime runtime;
    velm::Synth synth;
    const velm::Settings* settings = &SOUNDS.front().world;
    double samplePeriod = 1.0 / 48000.0;
    double noteRemaining = 0.0;
    double noteLength = 1.0;
    int currentNote = 48;

    template <bool voiced>
    void run (float* const* channels, int numChannels, int numSamples, NoteListener* listener);
};
