// SPDX-License-Identifier: GPL-3.0-or-later
#include "CeilingSearch.h"

#include <algorithm>

namespace
{
// Below this the two gains are as good as one.
constexpr double narrowestBracket = 0.02;
// A cut below a peak heard too high goes this much further, so as to land under the aim.
constexpr double extraCut = 0.05;
} // namespace

CeilingSearch::CeilingSearch (double aimToKeep, double firstGain)
    : aim (aimToKeep)
    , ceilingGain (firstGain)
    , next (firstGain)
{
}

void CeilingSearch::heard (double decodedPeak)
{
    ++writes;
    const double written = next;
    if (decodedPeak <= aim)
    {
        if (!haveUnder || written > loudestUnder)
            loudestUnder = written;
        haveUnder = true;
        // The gain asked for is never exceeded, and a peak just under the aim is what is sought.
        if (lastWrite || written >= ceilingGain || aim - decodedPeak <= closeEnough)
        {
            isSettled = true;
            return;
        }
    }
    else
    {
        if (!haveOver || written < quietestOver)
            quietestOver = written;
        haveOver = true;
        if (lastWrite)
        {
            hasFailed = true;
            return;
        }
    }

    const bool bracketClosed = haveUnder && haveOver && quietestOver - loudestUnder < narrowestBracket;
    if (bracketClosed || writes + 1 == mostWrites)
    {
        lastWrite = true;
        if (haveUnder && loudestUnder == written)
        {
            isSettled = true;
            return;
        }
        // The loudest gain heard under the aim, written again; or, if there is none yet, a last cut.
        next = haveUnder ? loudestUnder : written - (decodedPeak - aim) - extraCut;
        return;
    }

    if (haveUnder && haveOver)
        next = (loudestUnder + quietestOver) / 2.0;
    else if (haveOver)
        next = written - (decodedPeak - aim) - extraCut;
    else
        next = std::min (ceilingGain, written + (aim - decodedPeak));
}
