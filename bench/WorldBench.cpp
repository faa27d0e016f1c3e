// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Sounds.h"
#include "world/Runtime.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr std::int64_t stepsPerMinute = std::int64_t{60} * 48000;

/** One minute of a sound from a fresh world, driven as the session engine drives it. The counter
    "step" is the mean time of one Runtime::step, configure calls included. */
void worldMinute (benchmark::State& state)
{
    const auto& settings = soundAt (static_cast<int> (state.range (0))).world;
    const double dt = 1.0 / sampleRate;

    for (auto _ : state)
    {
        state.PauseTiming();
        velm::Runtime runtime;
        runtime.reset();
        state.ResumeTiming();

        int notes = 0;
        for (std::int64_t sample = 0; sample < stepsPerMinute; ++sample)
        {
            if (sample % blockSize == 0)
                runtime.configure (settings);
            notes += runtime.step (dt, settings, false, false) ? 1 : 0;
        }
        benchmark::DoNotOptimize (notes);
    }

    state.counters["step"] =
        benchmark::Counter (static_cast<double> (stepsPerMinute),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK (worldMinute)->ArgName ("sound")->DenseRange (0, soundCount - 1)->Unit (benchmark::kMillisecond);
