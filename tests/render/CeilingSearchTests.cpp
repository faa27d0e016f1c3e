// SPDX-License-Identifier: GPL-3.0-or-later
#include "CeilingSearch.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

constexpr double aim = -1.05;

/** How a lossy encoder's decoded peak answers the gain it is given, dBTP for a gain in dB. */
struct EncoderCase
{
    const char* name;
    double firstGain;
    std::function<double (double gain)> decodedPeak;
    bool settles;
};

} // namespace

TEST (CeilingSearch, findsTheLoudestGainThatKeepsTheDecodedPeakUnderTheAimWithinItsWrites)
{
    const EncoderCase cases[] = {
        // The gain asked for already keeps the peak under: it is kept, with one write.
        {"no overshoot", 10.0, [] (double gain) { return gain - 16.0; }, true},
        // A steady overshoot of 0.3 dB over a peak that the gain held at the aim.
        {"steady overshoot", 10.0, [] (double gain) { return gain - 11.05 + 0.3; }, true},
        // A low bit rate: the overshoot vanishes below a gain, and then the peak falls by 3 dB.
        {"jumpy overshoot", 10.0,
         [] (double gain) { return gain < 9.9 ? gain - 11.05 - 2.3 : gain - 11.05 + 0.3; }, true},
        // The overshoot grows as the gain falls, a little: the search must still get under.
        {"growing overshoot", 10.0, [] (double gain) { return gain - 11.05 + 0.4 + 0.1 * (10.0 - gain); },
         true},
        // Nothing the gain does brings the peak down.
        {"stuck", 10.0, [] (double) { return 0.0; }, false},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        CeilingSearch search (aim, row.firstGain);
        int writes = 0;
        while (!search.settled() && !search.failed())
        {
            ASSERT_LE (search.gain(), row.firstGain) << "the search went above the gain asked for";
            search.heard (row.decodedPeak (search.gain()));
            ++writes;
            ASSERT_LE (writes, CeilingSearch::mostWrites);
        }
        EXPECT_EQ (search.settled(), row.settles);
        if (!search.settled())
            continue;
        const double peak = row.decodedPeak (search.gain());
        EXPECT_LE (peak, aim);
        // Just under the aim, unless a jump in the encoder's answer leaves no gain there (then
        // as near the jump as the writes allow).
        const double justAbove = row.decodedPeak (search.gain() + 0.05);
        EXPECT_TRUE (aim - peak <= CeilingSearch::closeEnough || justAbove > aim ||
                     search.gain() == row.firstGain)
            << "settled at " << search.gain() << " dB with a peak of " << peak;
    }
}
