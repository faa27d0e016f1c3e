#include "world/Runtime.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr std::int64_t stepsPerMinute = 60 * 48000;

/** The roots of "Still water", "Warm light" and "Night sky"; every other field is shared. */
constexpr std::array<int, 3> soundRoots{0, 2, 5};

velm::Settings soundSettings (int root)
{
    velm::Settings s;
    s.stepCount = 8;
    s.root = root;
    s.scale = 2;
    s.octaves = 1;
    s.lengthShift = 1;
    s.loopMode = 0;
    s.stepShift = 1;
    s.material = 0;
    s.ordered = true;
    s.slowBounces = false;
    s.tempo = 36.0f;
    s.gate = 0.95f;
    s.mutationChance = 0.02f;
    s.gravity = 0.8f;
    s.dropHeight = 1.0f;
    s.density = 0.0f;
    s.bounce = 0.0f;
    s.stir = 0.08f;
    s.launch = 0.0f;
    return s;
}

/** One minute of a sound from a fresh world, driven as the session engine drives it. The counter
    "step" is the mean time of one Runtime::step, configure calls included. */
void worldMinute (benchmark::State& state)
{
    const auto settings = soundSettings (soundRoots[static_cast<std::size_t> (state.range (0))]);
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

BENCHMARK (worldMinute)->ArgName ("sound")->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
