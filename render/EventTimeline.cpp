// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventTimeline.h"

#include <cstdio>

// Turns notes into CSV rows stamped with positions in the whole session: noteSounded adds the
// samples of the blocks already ended to the offset within the current one, so endBlock must
// follow every block, even one without notes.
EventTimeline::EventTimeline (double sampleRate)
    : rate (sampleRate)
{
}

std::string EventTimeline::header()
{
    return "sample,time,note,duration\n";
}

void EventTimeline::noteSounded (int sampleInBlock, int note, double seconds)
{
    const std::int64_t sample = blockStart + sampleInBlock;
    char row[96];
    const int length =
        std::snprintf (row, sizeof (row), "%lld,%.6f,%d,%.6f\n", static_cast<long long> (sample),
                       static_cast<double> (sample) / rate, note, seconds);
    rows.append (row, static_cast<std::size_t> (length));
}

void EventTimeline::endBlock (int numSamples, std::string& blockRows)
{
    blockRows += rows;
    rows.clear();
    blockStart += numSamples;
}
