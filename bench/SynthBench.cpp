// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SessionDefaults.h"
#include "engine/Sounds.h"
#include "synth/Synth.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Notes as a session plays them: 48 to 71, a new one every 3.3 s, each at level 1 falling linearly
    to 0 over 3 s. */
class NoteStream
{
public:
    void next (int& note, float& level)
    {
        if (samplesUntilNextNote == 0)
        {
            // 7 and 24 share no factor, so all 24 notes sound before one repeats: 55, 62, 69, 52
            // and so on.
            noteIndex = (noteIndex + 7) % 24;
            samplesUntilNextNote = static_cast<int> (3.3 * sampleRate);
            noteRemaining = 3.0;
        }

        --samplesUntilNextNote;
        note = 48 + noteIndex;
        level = static_cast<float> (noteRemaining / 3.0);
        // Stops at exactly 0, so the level stays 0 for the last 0.3 s before the next note.
        noteRemaining = noteRemaining > 1.0 / sampleRate ? noteRemaining - 1.0 / sampleRate : 0.0;
    }

private:
    int noteIndex = 0;
    int samplesUntilNextNote = 0;
    double noteRemaining = 0.0;
};

/** sample() and finish() per sample, in blocks of 512 at 48 kHz, with controls() once per block as the
    engine calls them. */
void voiceAndFinish (benchmark::State& state)
{
    const auto controls =
        soundControls (static_cast<int> (state.range (0)), session_defaults::reverb, session_defaults::delay);
    velm::Synth synth;
    synth.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    NoteStream notes;
    // Fading signals can reach denormal values, which many processors handle slowly and which
    // would distort the timing.
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        synth.controls (controls);

        for (int i = 0; i < blockSize; ++i)
        {
            int note = 0;
            float level = 0.0f;
            notes.next (note, level);
            const float voice = synth.sample (note, level);
            block.setSample (0, i, voice);
            block.setSample (1, i, voice);
        }

        synth.finish (block);
        // Using a result keeps the compiler from discarding the work that made it.
        auto lastSample = block.getReadPointer (0)[blockSize - 1];
        benchmark::DoNotOptimize (lastSample);
    }

    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<std::int64_t> (samples));
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK (voiceAndFinish)->ArgName ("sound")->DenseRange (0, soundCount - 1)->Unit (benchmark::kMicrosecond);
