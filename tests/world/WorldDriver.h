#pragma once

#include "WorldTestSupport.h"

#include "world/Runtime.h"

#include <cstdint>
#include <vector>

namespace worldtest
{
/** One note the world emitted: the sample index of the step that returned true, and its note. */
struct Emission
{
    std::int64_t sample;
    int note;
    double seconds;
};

/** Drives the world the way the session engine does: configure once per block of 512 samples, then
    one step per sample at 48 kHz. `observe (sample, emitted)` runs after every step. */
template <typename Observer>
void drive (velm::Runtime& runtime, const velm::Settings& settings, std::int64_t samples, Observer&& observe)
{
    for (std::int64_t sample = 0; sample < samples; ++sample)
    {
        if (sample % blockSize == 0)
            runtime.configure (settings);
        observe (sample, runtime.step (samplePeriod, settings, false, false));
    }
}

inline std::vector<Emission> emissions (velm::Runtime& runtime, const velm::Settings& settings,
                                        std::int64_t samples)
{
    std::vector<Emission> result;
    drive (runtime, settings, samples,
           [&] (std::int64_t sample, bool emitted)
           {
               if (emitted)
                   result.push_back ({sample, runtime.lastNote, runtime.lastSeconds});
           });
    return result;
}
} // namespace worldtest
