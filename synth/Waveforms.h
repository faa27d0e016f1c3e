// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

/** The band-limited oscillator shapes of the synth voice, as pure functions of the phase. */
namespace velm::waveforms
{

/** The highest phase step and the highest harmonic, as fractions of the sample rate. */
constexpr double highestStep = 0.45;

/** The most odd harmonics the triangle sums (k = 1, 3, ..., 31). */
constexpr int maximumTriangleHarmonics = 16;

/** 8 / pi squared in single precision (0x3F4F817A): scales the Fourier series of the triangle to unit peak.
 */
constexpr float triangleScale = 0.8105694f;

/** The polyBLEP correction of a unit step at phase 0, for a phase t in [0, 1) and a phase step h. */
inline double polyBlep (double t, double h) noexcept
{
    if (t < h)
    {
        const double u = t / h;
        return 2.0 * u - u * u - 1.0;
    }

    if (t > 1.0 - h)
    {
        const double u = (t - 1.0) / h;
        return u * u + 2.0 * u + 1.0;
    }

    return 0.0;
}

/** How many odd harmonics the triangle sums at a frequency: those below 0.45 x sampleRate, at most 16. */
inline int triangleHarmonicCount (double frequency, double sampleRate) noexcept
{
    int count = 0;

    for (int k = 1; k < 2 * maximumTriangleHarmonics; k += 2)
    {
        if (frequency * k >= highestStep * sampleRate)
            break;

        ++count;
    }

    return count;
}

/** The Fourier weights +1/k^2, -1/9, +1/25, ... of the odd harmonics of a triangle. */
constexpr std::array<double, maximumTriangleHarmonics> makeTriangleHarmonicWeights()
{
    std::array<double, maximumTriangleHarmonics> weights{};

    for (int m = 0; m < maximumTriangleHarmonics; ++m)
    {
        const double k = 2.0 * m + 1.0;
        weights[static_cast<std::size_t> (m)] = (m % 2 == 0 ? 1.0 : -1.0) / (k * k);
    }

    return weights;
}

/** The triangle as the sum of its first harmonicCount odd harmonics, given sinOfPhase = sin(2 pi phase).

    The harmonics come from the recurrence sin((k + 4)x) = 2 cos(4x) sin(kx) - sin((k - 4)x) in double
    precision instead of one sine each, in two interleaved chains (k = 1, 5, 9, ... and k = 3, 7, 11, ...)
    so that neither waits on the other. Over 16 harmonics each stays within about 1e-13 of its sine,
    far below the rounding of the single-precision sum it feeds, which adds the harmonics in order of k.
*/
inline float additiveTriangle (double sinOfPhase, int harmonicCount) noexcept
{
    static constexpr auto weights = makeTriangleHarmonicWeights();

    const double sinSquared = sinOfPhase * sinOfPhase;
    const double cosOfDoublePhase = 1.0 - 2.0 * sinSquared;
    const double twiceCosOfQuadruplePhase = 4.0 * cosOfDoublePhase * cosOfDoublePhase - 2.0;
    const double sinOfTriplePhase = sinOfPhase * (3.0 - 4.0 * sinSquared);

    std::array<double, maximumTriangleHarmonics> harmonics{};
    double previousOneModFour = -sinOfTriplePhase;
    double oneModFour = sinOfPhase;
    double previousThreeModFour = -sinOfPhase;
    double threeModFour = sinOfTriplePhase;

    for (std::size_t m = 0; m < maximumTriangleHarmonics; m += 2)
    {
        harmonics[m] = oneModFour;
        harmonics[m + 1] = threeModFour;

        const double nextOneModFour = twiceCosOfQuadruplePhase * oneModFour - previousOneModFour;
        const double nextThreeModFour = twiceCosOfQuadruplePhase * threeModFour - previousThreeModFour;
        previousOneModFour = oneModFour;
        oneModFour = nextOneModFour;
        previousThreeModFour = threeModFour;
        threeModFour = nextThreeModFour;
    }

    float sum = 0.0f;

    for (std::size_t m = 0; m < static_cast<std::size_t> (harmonicCount); ++m)
        sum += static_cast<float> (harmonics[m] * weights[m]);

    return sum * triangleScale;
}

} // namespace velm::waveforms
