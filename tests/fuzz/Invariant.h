// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>

/** Stops the fuzz target at once when an invariant does not hold, naming it: an abort is what
    libFuzzer, and the replay of the committed inputs, report as a fault. */
inline void require (bool holds, const char* invariant)
{
    if (holds)
        return;
    std::fprintf (stderr, "broken invariant: %s\n", invariant);
    std::abort();
}
