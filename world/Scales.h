// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace velm
{

/** Number of valid entries in each row of SCALES. */
inline constexpr std::array<std::int32_t, 6> SCALE_SIZES{7, 7, 5, 5, 7, 12};

/** Semitone offsets above the root, ascending; entries past a row's size are 0 and never read.
    Rows: major, natural minor, major pentatonic, minor pentatonic, Dorian, chromatic. */
inline constexpr std::array<std::array<std::int32_t, 12>, 6> SCALES{{
    {0, 2, 4, 5, 7, 9, 11, 0, 0, 0, 0, 0},
    {0, 2, 3, 5, 7, 8, 10, 0, 0, 0, 0, 0},
    {0, 2, 4, 7, 9, 0, 0, 0, 0, 0, 0, 0},
    {0, 3, 5, 7, 10, 0, 0, 0, 0, 0, 0, 0},
    {0, 2, 3, 5, 7, 9, 10, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
}};

/** Index of the note's pitch class within the scale row (clamped to 0..5), or the pitch class
    itself (0..11) when the scale does not hold it. */
inline int scaleDegree (int note, int root, int scale)
{
    const int pitchClass = ((note - root) % 12 + 12) % 12;
    const auto row = static_cast<std::size_t> (std::clamp (scale, 0, 5));
    const int size = std::max (SCALE_SIZES[row], 1);

    for (int degree = 0; degree < size; ++degree)
        if (SCALES[row][static_cast<std::size_t> (degree)] == pitchClass)
            return degree;

    return pitchClass;
}

} // namespace velm
