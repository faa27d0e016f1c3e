#include "EventTimeline.h"

#include "engine/SoundSettings.h"

#include <cstdio>

EventTimeline::EventTimeline (int sound, double sampleRate)
    : settings (soundSettings (sound))
    , rate (sampleRate)
{
    // A session starts from a freshly reset world.
    runtime.reset();
}

std::string EventTimeline::header()
{
    return "sample,time,note,duration\n";
}

void EventTimeline::renderBlock (int numSamples, std::string& rows)
{
    runtime.configure (settings);
    const double dt = 1.0 / rate;

    for (int i = 0; i < numSamples; ++i, ++nextSample)
    {
        if (!runtime.step (dt, settings, false, false))
            continue;

        char row[96];
        const int length =
            std::snprintf (row, sizeof (row), "%lld,%.6f,%d,%.6f\n", static_cast<long long> (nextSample),
                           static_cast<double> (nextSample) / rate, static_cast<int> (runtime.lastNote),
                           runtime.lastSeconds);
        rows.append (row, static_cast<std::size_t> (length));
    }
}
