// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>
#include <string>

/** The rate at which the test's null sink mixes, as tests/e2e/sandbox.sh made it; 0 without one. */
inline double testSinkRate()
{
    const char* rate = std::getenv ("SANDBOX_SINK_RATE");
    return rate != nullptr ? std::stod (rate) : 0.0;
}
