// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/PortableMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace
{

/** Arguments as the sound path meets them: a sweep over the range each function is asked about. */
template <typename Value>
std::vector<Value> sweep (double low, double high)
{
    constexpr std::size_t count = 4096;
    std::vector<Value> values (count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<Value> (low + (high - low) * static_cast<double> (i) / count);
    return values;
}

/** Nanoseconds per call of function over the arguments, each call independent of the last. */
template <typename Value, typename Function>
void perCall (benchmark::State& state, const std::vector<Value>& arguments, Function function)
{
    for (auto _ : state)
    {
        for (const Value x : arguments)
            benchmark::DoNotOptimize (function (x));
    }
    const auto calls = static_cast<double> (state.iterations()) * static_cast<double> (arguments.size());
    state.counters["ns_per_call"] =
        benchmark::Counter (calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The soft clip, the voice and the delay: signals up to a little beyond full scale.
const auto tanhArguments = sweep<float> (-1.5, 1.5);
// The oscillator: a phase in cycles, which the C library's sine takes as 2 pi times it.
const auto phaseArguments = sweep<double> (0.0, 1.0);
// The filters' coefficient: pi times the cutoff over the sample rate, up to 0.45 of that rate.
const auto tanArguments = sweep<double> (0.0013, 1.4137);
// The envelope's coefficient and other set-up time exponentials.
const auto expArguments = sweep<double> (-10.0, 10.0);

void libraryTanh (benchmark::State& state)
{
    perCall (state, tanhArguments, [] (float x) { return std::tanh (x); });
}
void portableTanh (benchmark::State& state)
{
    perCall (state, tanhArguments, velm::portable::tanh);
}
void librarySin (benchmark::State& state)
{
    perCall (state, phaseArguments, [] (double p) { return std::sin (6.283185307179586 * p); });
}
void portableSinOfTurns (benchmark::State& state)
{
    perCall (state, phaseArguments, velm::portable::sinOfTurns);
}
void libraryTan (benchmark::State& state)
{
    perCall (state, tanArguments, [] (double x) { return std::tan (x); });
}
void portableTan (benchmark::State& state)
{
    perCall (state, tanArguments, velm::portable::tan);
}
void libraryExp (benchmark::State& state)
{
    perCall (state, expArguments, [] (double x) { return std::exp (x); });
}
void portableExp (benchmark::State& state)
{
    perCall (state, expArguments, velm::portable::exp);
}

} // namespace

BENCHMARK (libraryTanh);
BENCHMARK (portableTanh);
BENCHMARK (librarySin);
BENCHMARK (portableSinOfTurns);
BENCHMARK (libraryTan);
BENCHMARK (portableTan);
BENCHMARK (libraryExp);
BENCHMARK (portableExp);
