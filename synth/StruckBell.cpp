// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/StruckBell.h"

#include "synth/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace velm
{

namespace
{
// The mallet leaves the bell within this time constant: the strike reaches nine tenths of its level
// in about 2.3 ms and its peak in 5 to 7.
constexpr double malletSeconds = 0.001;
// A ring is followed until its longest partial is 120 dB down, twice its 60 dB time.
constexpr double ringsDownBy = 2.0;
// Below this fraction of a strike the mallet's share is dropped, so that it never turns subnormal.
constexpr double malletFloor = 1.0e-9;
constexpr double highestFrequencyShare = 0.45;
// ln 1000, the exponent of a fall by 60 dB.
constexpr double sixtyDecibels = 6.907755278982137;

/** The factor per sample that takes a level down by 60 dB in seconds. */
double sixtyDecibelDecay (double seconds, double sampleRate)
{
    return portable::exp (-sixtyDecibels / (seconds * sampleRate));
}
} // namespace

void StruckBell::prepare (double sampleRate)
{
    for (int k = 0; k < keyCount; ++k)
    {
        const double lowest = 440.0 * portable::twoToTwelfths (lowestNote + k - 69);
        for (std::size_t p = 0; p < partialCount; ++p)
        {
            const double frequency = lowest * PARTIALS[p].ratio;
            // The turn a partial makes in one sample; its cosine is the sine a quarter turn on.
            const double turns = frequency / sampleRate;
            auto& rotation = rotations[static_cast<std::size_t> (k)][p];
            rotation.cosine = portable::sinOfTurns (turns + 0.25);
            rotation.sine = portable::sinOfTurns (turns);
            shares[static_cast<std::size_t> (k)][p] =
                frequency < highestFrequencyShare * sampleRate ? PARTIALS[p].level : 0.0;
        }
    }

    double longestRing = 0.0;
    for (std::size_t p = 0; p < partialCount; ++p)
    {
        ringDecay[p] = sixtyDecibelDecay (PARTIALS[p].ringSeconds, sampleRate);
        longestRing = std::max (longestRing, PARTIALS[p].ringSeconds);
    }
    malletDecay = portable::exp (-1.0 / (malletSeconds * sampleRate));
    ringLength = static_cast<long long> (std::ceil (ringsDownBy * longestRing * sampleRate));

    reset();
}

void StruckBell::reset() noexcept
{
    phaseX.fill (1.0);
    phaseY.fill (0.0);
    ring.fill (0.0);
    mallet = 0.0;
    ringingSamples = 0;
}

void StruckBell::strike (int newKey) noexcept
{
    // A bell at rest starts every partial from a phase of 0, so that its first samples rise from
    // silence and the same strike always gives the same samples.
    if (!isRinging())
        reset();

    key = ((newKey % keyCount) + keyCount) % keyCount;
    const auto& share = shares[static_cast<std::size_t> (key)];
    for (std::size_t p = 0; p < partialCount; ++p)
        ring[p] += share[p];
    mallet += 1.0;
    ringingSamples = ringLength;
}

float StruckBell::sample() noexcept
{
    if (ringingSamples <= 0)
        return 0.0f;

    const auto& rotation = rotations[static_cast<std::size_t> (key)];
    const auto& share = shares[static_cast<std::size_t> (key)];
    double sum = 0.0;

    for (std::size_t p = 0; p < partialCount; ++p)
    {
        sum += (ring[p] - share[p] * mallet) * phaseY[p];

        const double x = phaseX[p];
        const double y = phaseY[p];
        phaseX[p] = x * rotation[p].cosine - y * rotation[p].sine;
        phaseY[p] = x * rotation[p].sine + y * rotation[p].cosine;
        ring[p] *= ringDecay[p];
    }

    mallet = mallet > malletFloor ? mallet * malletDecay : 0.0;

    if (--ringingSamples == 0)
        reset();

    return static_cast<float> (sum);
}

} // namespace velm
