// SPDX-License-Identifier: GPL-3.0-or-later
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

    /** Moves on past a rendered block of numSamples, appending the rows of the notes it sounded to
        blockRows. */
    void endBlock (int numSamples, std::string& blockRows);

private:
    std::string rows;
    double rate;
    std::int64_t blockStart = 0;
};
