// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WorldTestSupport.h"

#include "world/Runtime.h"

#include <cstdint>
#include <cstdio>
#include <string>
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
/** The golden timelines cover the first 30 seconds at 48 kHz. */
constexpr std::int64_t goldenSamples = std::int64_t{30} * 48000;

/** The rows of tests/golden/notes-S.csv; empty when the file is missing. */
inline std::vector<Emission> goldenNotes (int sound)
{
    std::vector<Emission> rows;
    const std::string path = std::string (QUENARI_GOLDEN_DIR) + "/notes-" + std::to_string (sound) + ".csv";
    std::FILE* file = std::fopen (path.c_str(), "r");
    if (file == nullptr)
        return rows;

    char line[128];
    if (std::fgets (line, sizeof (line), file) != nullptr) // the header row
    {
        long long sample = 0;
        double time = 0.0;
        int note = 0;
        double seconds = 0.0;
        while (std::fscanf (file, "%lld,%lf,%d,%lf", &sample, &time, &note, &seconds) == 4)
            rows.push_back ({static_cast<std::int64_t> (sample), note, seconds});
    }
    std::fclose (file);
    return rows;
}
} // namespace worldtest
