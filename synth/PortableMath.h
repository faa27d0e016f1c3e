// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

/** The transcendental functions of the sound path, written with additions, subtractions,
    multiplications and divisions alone, in a fixed order, so that every IEEE-754 machine that keeps
    the order (no contraction into fused multiply-adds, no fast-math) computes the same bits.

    The C library's versions are not that: their results differ between processors and between
    releases of the same library, and one differing sample makes a render another file. The
    algorithms of exp() and tan() follow fdlibm's (Copyright (C) 1993 by Sun Microsystems, Inc.;
    permission to use, copy, modify, and distribute this software is freely granted, provided that
    this notice is preserved).

    Plain C++, so that the synth, the engine and their tests share it without JUCE. */
namespace velm::portable
{

namespace detail
{

inline double fromBits (std::uint64_t bits) noexcept
{
    double value = 0.0;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

/** 2 to the power n, for -1022 <= n <= 1023. */
inline double powerOfTwo (int n) noexcept
{
    return fromBits (static_cast<std::uint64_t> (n + 1023) << 52);
}

/** A double as the sum of two halves of at most 26 significant bits each (Veltkamp's split). */
struct SplitValue
{
    double high;
    double low;
};

inline SplitValue split (double x) noexcept
{
    constexpr double splitter = 0x1.0000002p+27;
    const double scaled = x * splitter;
    const double high = scaled - (scaled - x);
    return {high, x - high};
}

/** a * b as a rounded product and its exact rounding error (Dekker's product, for |a b| far from
    overflow and underflow). */
inline SplitValue exactProduct (double a, double b) noexcept
{
    const double product = a * b;
    const auto [aHigh, aLow] = split (a);
    const auto [bHigh, bLow] = split (b);
    const double error = ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
    return {product, error};
}

/** 2^(j/32) for j = 0..31, each as the nearest double and the rest below it. */

inline constexpr std::array<SplitValue, 32> powersOfTwoInThirtySeconds{{
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
}};

/** Beyond these, exp() leaves the doubles: infinity above, zero below. */
inline constexpr double largestExpArgument = 0x1.62e42fefa39efp+9;
inline constexpr double smallestExpArgument = -0x1.74910d52d3051p+9;
/** Below this size exp() takes the quick path, whose powers of two stay normal. */
inline constexpr double quickExpLimit = 708.0;

/** e^x as mantissa * 2^exponent, for |x| <= 746: x = (32 m + j) ln2/32 + r with |r| <= ln2/64, so
    that e^x = 2^m 2^(j/32) e^r, and e^r - 1 is a Taylor polynomial (its first omitted term is below
    2^-58). */
struct ScaledValue
{
    double mantissa;
    int exponent;
};

inline ScaledValue expParts (double x) noexcept
{
    constexpr double thirtyTwoOverLn2 = 0x1.71547652b82fep+5;
    // ln2/32 in two parts, the first short enough that k times it is exact for every k used here.
    constexpr double ln2OverThirtyTwoHigh = 0x1.62e42fec00000p-6;
    constexpr double ln2OverThirtyTwoLow = 0x1.d1cf79abc9e3bp-37;
    // Adding and subtracting 1.5 x 2^52 rounds to the nearest integer in the default rounding mode.
    constexpr double roundingShift = 0x1.8p52;

    const double kAsDouble = (x * thirtyTwoOverLn2 + roundingShift) - roundingShift;
    const int k = static_cast<int> (kAsDouble);
    const double r = (x - kAsDouble * ln2OverThirtyTwoHigh) - kAsDouble * ln2OverThirtyTwoLow;

    const double r2 = r * r;
    const double expm1OfR =
        r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0)));

    const auto& power = powersOfTwoInThirtySeconds[static_cast<std::size_t> (k & 31)];
    // An arithmetic shift: the floor of k / 32 for negative k too.
    return {power.high + (power.low + power.high * expm1OfR), k >> 5};
}

/** e^x for |x| <= quickExpLimit, where the power of two stays a normal double. */
inline double quickExp (double x) noexcept
{
    const auto parts = expParts (x);
    return parts.mantissa * powerOfTwo (parts.exponent);
}

/** tan(x + tail) for |x| <= pi/4, or -1/tan(x + tail) when reciprocal, as fdlibm's __kernel_tan. */
inline double tanKernel (double x, double tail, bool reciprocal) noexcept
{
    constexpr std::array<double, 13> T{
        0x1.5555555555563p-2,  0x1.111111110fe7ap-3,  0x1.ba1ba1bb341fep-5,  0x1.664f48406d637p-6,
        0x1.226e3e96e8493p-7,  0x1.d6d22c9560328p-9,  0x1.7dbc8fee08315p-10, 0x1.344d8f2f26501p-11,
        0x1.026f71a8d1068p-12, 0x1.47e88a03792a6p-14, 0x1.2b80f32f0a7e9p-14, -0x1.375cbdb605373p-16,
        0x1.b2a7074bf7ad4p-16,
    };
    constexpr double quarterPi = 0x1.921fb54442d18p-1;
    constexpr double quarterPiLow = 0x1.1a62633145c07p-55;
    // Above 0.6744 the series converges slowly: tan(pi/4 - y) = (1 - tan y) / (1 + tan y) instead.
    constexpr double reflectionStart = 0x1.59428p-1;

    const bool reflected = std::fabs (x) >= reflectionStart;
    const bool negative = x < 0.0;

    if (reflected)
    {
        if (negative)
        {
            x = -x;
            tail = -tail;
        }
        x = (quarterPi - x) + (quarterPiLow - tail);
        tail = 0.0;
    }

    const double z = x * x;
    const double w = z * z;
    // x^5 (T1 + x^2 T2 + ...) split into its even and odd powers of x^2, two chains at once.
    double r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
    const double v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
    const double s = z * x;
    r = tail + z * (s * (r + v) + tail);
    r += T[0] * s;
    const double sum = x + r;

    if (reflected)
    {
        const double direction = reciprocal ? -1.0 : 1.0;
        const double value = direction - 2.0 * (x - (sum * sum / (sum + direction) - r));
        return negative ? -value : value;
    }

    if (!reciprocal)
        return sum;

    // -1/(x + r) in extra precision: the quotient's leading half, then the remainder's correction.
    const auto withoutLowWord = [] (double value)
    {
        std::uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof bits);
        return fromBits (bits & 0xFFFFFFFF00000000u);
    };
    const double sumHigh = withoutLowWord (sum);
    const double sumLow = r - (sumHigh - x);
    const double quotient = -1.0 / sum;
    const double quotientHigh = withoutLowWord (quotient);
    const double remainder = 1.0 + quotientHigh * sumHigh;
    return quotientHigh + quotient * (remainder + quotientHigh * sumLow);
}

} // namespace detail

/** e^x, within 1 ULP. */
inline double exp (double x) noexcept
{
    if (std::fabs (x) <= detail::quickExpLimit)
        return detail::quickExp (x);

    if (std::isnan (x))
        return x + x;

    if (x > detail::largestExpArgument)
        return HUGE_VAL;

    if (x < detail::smallestExpArgument)
        return 0.0;

    // The power of two is applied in two steps, so that neither leaves the normal doubles and only
    // the last one rounds.
    const auto parts = detail::expParts (x);
    const int firstStep = x > 0.0 ? 1 : -64;
    return parts.mantissa * detail::powerOfTwo (parts.exponent - firstStep) * detail::powerOfTwo (firstStep);
}

/** tan x for |x| < pi/2, within 1 ULP; the filters ask for nothing beyond. */
inline double tan (double x) noexcept
{
    constexpr double quarterPi = 0x1.921fb54442d18p-1;

    if (std::fabs (x) <= quarterPi)
        return detail::tanKernel (x, 0.0, false);

    // tan x = -1/tan(x - pi/2 sign(x)), with pi/2 in three parts so that the difference keeps its
    // precision however close x comes to pi/2.
    constexpr double halfPiHigh = 0x1.921fb54400000p+0;
    constexpr double halfPiMiddle = 0x1.0b4611a600000p-34;
    constexpr double halfPiLow = 0x1.3198a2e037073p-69;
    const double sign = x < 0.0 ? -1.0 : 1.0;
    const double nearest = x - sign * halfPiHigh;
    const double middle = sign * halfPiMiddle;
    const double difference = nearest - middle;
    // The rounding error of that subtraction, recovered exactly.
    const double differenceError = (nearest - difference) - middle;
    return detail::tanKernel (difference, differenceError - sign * halfPiLow, true);
}

/** sin(2 pi turns), within 1 ULP: a phase in cycles, reduced to an eighth of a turn exactly. */
inline double sinOfTurns (double turns) noexcept
{
    // From 2^51 on every double is a multiple of half a turn, whose sine is 0.
    if (!(std::fabs (turns) < 0x1p51))
        return std::isfinite (turns) ? 0.0 : turns - turns;

    // Less the nearest whole turn, which is exact.
    const double f = turns - ((turns + 0x1.8p52) - 0x1.8p52);
    // The nearest quarter turn; f - quarter / 4 is exact and lies within 1/8.
    const double quarterAsDouble = (4.0 * f + 0x1.8p52) - 0x1.8p52;
    const int quarter = static_cast<int> (quarterAsDouble) & 3;
    const double u = f - 0.25 * quarterAsDouble;
    const double u2 = u * u;

    const auto sine = [&]
    {
        constexpr std::array<double, 8> S{
            -0x1.4abbce625be53p+5, 0x1.466bc6775aae2p+6, -0x1.32d2cce62bd86p+6, 0x1.50783487ee782p+5,
            -0x1.e3074fde8871fp+3, 0x1.e8f434d018d63p+1, -0x1.6fadb9f155744p-1, 0x1.aaec32af93359p-4,
        };
        // 2 pi u, the leading term, is taken without rounding: 2 pi to 26 bits times u's leading 26 bits
        // is exact, and the rest joins the small terms.
        constexpr double twoPiHigh = 0x1.921fb50000000p+2;
        constexpr double twoPiLow = 0x1.110b4611a6263p-24;
        const auto [uHigh, uLow] = detail::split (u);
        const double u4 = u2 * u2;
        const double tail = (S[0] + u2 * S[1]) +
                            u4 * ((S[2] + u2 * S[3]) + u4 * ((S[4] + u2 * S[5]) + u4 * (S[6] + u2 * S[7])));
        return twoPiHigh * uHigh + ((twoPiHigh * uLow + twoPiLow * u) + (u * u2) * tail);
    };

    const auto cosine = [&]
    {
        constexpr std::array<double, 8> C{
            -0x1.3bd3cc9be45dep+4, 0x1.03c1f081b5ac4p+6, -0x1.55d3c7e3cbffap+6, 0x1.e1f506891babbp+5,
            -0x1.a6d1f2a204a8cp+4, 0x1.f9d38a3763cc3p+2, -0x1.b6e24f44b128fp+0, 0x1.20c62c2f2d7f5p-2,
        };
        // -2 pi^2 u^2, the largest term, is taken exactly as a sum of two doubles: its rounding would
        // otherwise cost up to half an ULP of the result.
        constexpr double c0Low = -0x1.692b71366cc04p-50;
        const auto square = detail::exactProduct (u, u);
        const auto first = detail::exactProduct (C[0], square.high);
        const double firstError = first.low + (C[0] * square.low + c0Low * square.high);
        const double u4 = u2 * u2;
        const double rest =
            u4 * ((C[1] + u2 * C[2]) + u4 * ((C[3] + u2 * C[4]) + u4 * ((C[5] + u2 * C[6]) + u4 * C[7])));
        // 1 + first, with the rounding error of that sum carried into the small part.
        const double sum = 1.0 + first.high;
        return sum + (((1.0 - sum) + first.high) + (firstError + rest));
    };

    switch (quarter)
    {
        case 0:
            return sine();
        case 1:
            return cosine();
        case 2:
            return -sine();
        default:
            return -cosine();
    }
}

/** 2^(twelfths / 12) for any twelfths whose power stays a normal double: the ratio of an equal-tempered
    interval, correctly rounded. */
inline double twoToTwelfths (int twelfths) noexcept
{
    // 2^(s/12) for s = 0..11, each the nearest double.
    constexpr std::array<double, 12> semitoneRatios{
        0x1.0000000000000p+0, 0x1.0f38f92d97963p+0, 0x1.1f59ac3c7d6c0p+0, 0x1.306fe0a31b715p+0,
        0x1.428a2f98d728bp+0, 0x1.55b8108f0ec5ep+0, 0x1.6a09e667f3bcdp+0, 0x1.7f910d768cfb0p+0,
        0x1.965fea53d6e3dp+0, 0x1.ae89f995ad3adp+0, 0x1.c823e074ec129p+0, 0x1.e3437e7101344p+0,
    };
    // Floor division, so that a negative interval takes its octave below.
    const int octave = twelfths >= 0 ? twelfths / 12 : -((11 - twelfths) / 12);
    const int semitone = twelfths - 12 * octave;
    return semitoneRatios[static_cast<std::size_t> (semitone)] * detail::powerOfTwo (octave);
}

/** tanh x, correctly rounded for every float. */
inline float tanh (float x) noexcept
{
    // Above 9.01, tanh rounds to 1.
    constexpr double saturation = 9.1;
    // Below 1/8 an odd Taylor polynomial (its first omitted term below 2^-58); above it the
    // exponential, whose quotient cancels too much nearer 0.
    constexpr double seriesLimit = 0.125;

    const double a = std::fabs (static_cast<double> (x));
    double magnitude = 0.0;

    if (a < seriesLimit)
    {
        constexpr std::array<double, 7> c{
            -0x1.5555555555555p-2, 0x1.1111111111111p-3, -0x1.ba1ba1ba1ba1cp-5,  0x1.664f4882c10fap-6,
            -0x1.226e355e6c23dp-7, 0x1.d6d3d0e157de0p-9, -0x1.7da36452b75e3p-10,
        };
        const double s = a * a;
        const double s2 = s * s;
        const double tail =
            (c[0] + s * c[1]) + s2 * ((c[2] + s * c[3]) + s2 * ((c[4] + s * c[5]) + s2 * c[6]));
        magnitude = a + (a * s) * tail;
    }
    else if (a < saturation)
    {
        const double e = detail::quickExp (2.0 * a);
        magnitude = (e - 1.0) / (e + 1.0);
    }
    else
    {
        if (std::isnan (x))
            return x + x;
        magnitude = 1.0;
    }

    return static_cast<float> (std::signbit (x) ? -magnitude : magnitude);
}

} // namespace velm::portable
