// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace quenari::testing
{

/** The amplitude of one frequency in a stretch of a signal: a single bin of a Hann-windowed Fourier
    transform, scaled so that a steady sine of amplitude a in the middle of the stretch reads about a.
    Slow beside an FFT, but it asks about any frequency, not only those of a bin. */
inline double amplitudeAt (const std::vector<float>& signal, std::size_t start, std::size_t length,
                           double frequency, double sampleRate)
{
    const double twoPi = 6.283185307179586;
    double re = 0.0;
    double im = 0.0;
    double windowSum = 0.0;
    for (std::size_t n = 0; n < length && start + n < signal.size(); ++n)
    {
        const double window =
            0.5 - 0.5 * std::cos (twoPi * static_cast<double> (n) / static_cast<double> (length));
        const double angle = twoPi * frequency * static_cast<double> (n) / sampleRate;
        const double value = window * static_cast<double> (signal[start + n]);
        re += value * std::cos (angle);
        im -= value * std::sin (angle);
        windowSum += window;
    }
    return windowSum > 0.0 ? 2.0 * std::sqrt (re * re + im * im) / windowSum : 0.0;
}

/** The root mean square of a stretch. */
inline double rms (const std::vector<float>& signal, std::size_t start, std::size_t length)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t n = start; n < start + length && n < signal.size(); ++n, ++count)
        sum += static_cast<double> (signal[n]) * static_cast<double> (signal[n]);
    return count > 0 ? std::sqrt (sum / static_cast<double> (count)) : 0.0;
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

} // namespace quenari::testing
