// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MeditationEngine.h"

#include <benchmark/benchmark.h>

namespace
{

// One minute of a running session of each sound, in 512-sample blocks at 48 kHz,
// after the fade-in so that the whole output path is at work.
void processSession (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int blocksPerMinute = static_cast<int> (60.0 * rate / blockSize);

    MeditationEngine engine;
    engine.sound.store (static_cast<int> (state.range (0)));
    engine.minutes.store (0);
    engine.prepareToPlay (blockSize, rate);
    engine.command.store (MeditationEngine::start);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int i = 0; i < static_cast<int> (6.0 * rate / blockSize); ++i)
        engine.process (block);

    for (auto _ : state)
    {
        for (int i = 0; i < blocksPerMinute; ++i)
        {
            engine.process (block);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    }

    const double samples = static_cast<double> (state.iterations()) * blocksPerMinute * blockSize;
    // The inverted rate is seconds per sample, which the reporter shows with its own prefix (ns).
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK (processSession)->ArgName ("sound")->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
