#pragma once

#include "world/Runtime.h"

#include <cstdint>
#include <string>

/** Writes the note timeline of a world as CSV rows: the sample index at which
    the note sounded, its time in seconds, the note number and its duration. */
class EventTimeline
{
public:
    EventTimeline (int sound, double sampleRate);

    /** The header row. */
    static std::string header();

    /** Advances the world by one block of samples exactly as the session engine
        does, appending a row to rows for every note that sounds. */
    void renderBlock (int numSamples, std::string& rows);

    std::int64_t samplesRendered() const { return nextSample; }

private:
    velm::Runtime runtime;
    velm::Settings settings;
    double rate;
    std::int64_t nextSample = 0;
};
