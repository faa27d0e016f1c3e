// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>

namespace velm
{

/** A small struck bell, computed sample by sample.

    A handful of inharmonic partials, each a sine that rings away at its own pace: the lowest for about
    eight seconds, the highest for less than one. The mallet's soft contact shapes every strike: a
    partial's level is the difference of its ring and of a decay a millisecond long, so that a strike
    swells over a few milliseconds instead of clicking. A strike on a bell that still rings adds to it,
    as on a real one.

    Every rotation and decay is worked out for each key in prepare(); a sample then costs a few
    multiplications and additions per partial, in double precision, so that the tone stays put over a
    ring of hundreds of thousands of samples.

    Audio thread only, apart from prepare(), which the device layer never runs during a block. Nothing
    allocates. */
class StruckBell
{
public:
    /** One partial: its frequency as a multiple of the lowest, its share of a strike, and the seconds
        it takes to ring down by 60 dB. */
    struct Partial
    {
        double ratio;
        double level;
        double ringSeconds;
    };

    /** The partials, lowest first. The two lowest lie a hair apart and beat about once a second, as a
        cast bell's slightly uneven wall makes its lowest mode do. The shares add up to 1, so that one
        strike never leaves -1..1. */
    static constexpr std::array<Partial, 6> PARTIALS{{
        {1.0, 0.30, 8.0},
        {1.0021, 0.25, 7.0},
        {2.732, 0.22, 4.5},
        {5.183, 0.12, 2.6},
        {8.415, 0.07, 1.5},
        {12.27, 0.04, 0.8},
    }};

    /** The MIDI note of the lowest partial of key 0; key k rings k semitones above it, two octaves
        above the lowest notes that the sounds play. */
    static constexpr int lowestNote = 72;

    /** Works out every key's rotations and every partial's decay for a sample rate, and silences the
        bell. Partials at or above 0.45 × the rate are left out, since the rate cannot carry them. */
    void prepare (double sampleRate);

    /** Silences the bell at once. */
    void reset() noexcept;

    /** Strikes the bell in a key, a pitch class of 0 (C) to 11 (B); any other number is taken modulo 12. */
    void strike (int key) noexcept;

    /** The next sample: within -1..1 for one strike, more where strikes overlap; exactly 0 once the
        last strike has rung away. */
    float sample() noexcept;

    /** Whether a strike still sounds. */
    bool isRinging() const noexcept { return ringingSamples > 0; }

private:
    static constexpr std::size_t partialCount = PARTIALS.size();
    static constexpr int keyCount = 12;

    struct Rotation
    {
        double cosine = 1.0;
        double sine = 0.0;
    };

    // Per key, the rotation of each partial in one sample and its share of a strike (0 for a partial
    // the rate cannot carry).
    std::array<std::array<Rotation, partialCount>, keyCount> rotations{};
    std::array<std::array<double, partialCount>, keyCount> shares{};
    std::array<double, partialCount> ringDecay{};
    double malletDecay = 0.0;
    long long ringLength = 0;

    int key = 0;
    // Each partial's phase, as a point on the unit circle, and its ring's level.
    std::array<double, partialCount> phaseX{};
    std::array<double, partialCount> phaseY{};
    std::array<double, partialCount> ring{};
    // What remains of the mallet's contact, as a fraction of one strike.
    double mallet = 0.0;
    long long ringingSamples = 0;
};

} // namespace velm
