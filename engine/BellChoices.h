// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>

/** When a session rings its bell: not at all, or as it starts and as its end fade begins, and at every
    whole interval of session time in between. */
struct BellChoice
{
    /** How the window offers it. */
    const char* name;
    /** How the preferences file and quenari-render's --bells spell it. */
    const char* token;
    /** Whether the session rings at all: as it starts, and as the end fade of a timed one begins. */
    bool rings;
    /** Minutes of session time between the bells in between; 0 for none. */
    int everyMinutes;
};

/** The choices, in the order they are offered; a choice's number is its index, 0 rings no bell. */
inline constexpr std::array<BellChoice, 5> BELL_CHOICES{{
    {"No bell", "none", false, 0},
    {"Start and end", "ends", true, 0},
    {"Start, every 5 minutes, end", "5", true, 5},
    {"Start, every 10 minutes, end", "10", true, 10},
    {"Start, every 15 minutes, end", "15", true, 15},
}};

inline constexpr int bellChoiceCount = static_cast<int> (BELL_CHOICES.size());

/** A choice's row; a number outside the table rings no bell. */
constexpr const BellChoice& bellChoiceAt (int choice) noexcept
{
    return BELL_CHOICES[choice >= 0 && choice < bellChoiceCount ? static_cast<std::size_t> (choice) : 0];
}
