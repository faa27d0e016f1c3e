#pragma once

#include "engine/SessionVoice.h"

#include <cstdint>
#include <string>

/** Writes the notes a session sounds as CSV rows: the sample index at which the note sounded, its
    time in seconds, the note number and its duration. */
class EventTimeline : public NoteListener
{
public:
    explicit EventTimeline (double sampleRate);

    /** The header row. */
    static std::string header();

    void noteSounded (int sampleInBlock, int note, double seconds) override;

    /** Moves on past a rendered block of numSamples. */
    void endBlock (int numSamples) { blockStart += numSamples; }

    /** The rows of the notes heard since the caller last cleared them. */
    std::string rows;

private:
    double rate;
    std::int64_t blockStart = 0;
};
