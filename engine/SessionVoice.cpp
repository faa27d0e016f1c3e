// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SessionVoice.h"

#include <algorithm>

namespace
{
// The envelope divides by the note's length; the world never emits a shorter note than this.
constexpr double shortestEnvelopeSeconds = 0.002;
} // namespace

void SessionVoice::prepare (double sampleRate, int blockSize)
{
    samplePeriod = 1.0 / sampleRate;
    synth.prepare (sampleRate, blockSize);
    runtime.reset();
}

// The last note's number stays in currentNote, but with no time remaining its level is 0 until the
// world sounds another.
void SessionVoice::reset()
{
    noteRemaining = 0.0;
    synth.reset();
    runtime.reset();
}

void SessionVoice::configureVoice (int sound, float reverbAmount, float delayAmount)
{
    // Points into the constant SOUNDS table, so the settings stay valid from block to block
    // without a copy.
    settings = &soundAt (sound).world;
    if (runtime.configure (*settings))
        noteRemaining = 0.0;

    synth.voiceControls (soundControls (sound, reverbAmount, delayAmount));
}

void SessionVoice::renderVoice (juce::AudioBuffer<float>& buffer, NoteListener* listener)
{
    run<true> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), listener);
    synth.endVoiceBlock();
}

void SessionVoice::configureFinish (int sound, float reverbAmount, float delayAmount)
{
    synth.finishControls (soundControls (sound, reverbAmount, delayAmount));
}

void SessionVoice::finish (juce::AudioBuffer<float>& buffer)
{
    synth.finish (buffer);
}

void SessionVoice::renderNotes (int numSamples, NoteListener& listener)
{
    run<false> (nullptr, 0, numSamples, &listener);
}

// One loop serves both renderVoice() and renderNotes(), so the notes fall on the same samples
// either way. With voiced false the synth code is compiled out and channels is never touched,
// which is why renderNotes() may pass nullptr.
template <bool voiced>
void SessionVoice::run (float* const* channels, int numChannels, int numSamples, NoteListener* listener)
{
    const double dt = samplePeriod;
    const velm::Settings& world = *settings;

    for (int i = 0; i < numSamples; ++i)
    {
        if (runtime.step (dt, world, false, false))
        {
            currentNote = runtime.lastNote;
            noteLength = runtime.lastSeconds;
            noteRemaining = runtime.lastSeconds;
            if (listener != nullptr)
                listener->noteSounded (i, currentNote, runtime.lastSeconds);
        }

        if constexpr (voiced)
        {
            // Falls in a straight line from 1 to 0: a 2 s note is at 0.5 after 1 s. The floor on
            // the divisor avoids dividing by a tiny length, so a 0.001 s note would start at 0.5.
            const double level =
                noteRemaining > 0.0
                    ? std::min (noteRemaining / std::max (noteLength, shortestEnvelopeSeconds), 1.0)
                    : 0.0;
            const float voice = synth.sample (currentNote, static_cast<float> (level));
            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][i] = voice;
        }

        // Counted down after the sample is made, so that a note's first sample has its full level.
        noteRemaining = std::max (noteRemaining - dt, 0.0);
    }
}
