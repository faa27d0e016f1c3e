#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

LoudnessMeter::LoudnessMeter (double sampleRate)
    : state (
          ebur128_init (2, static_cast<unsigned long> (sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK))
{
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::add (const float* frames, int numFrames)
{
    ebur128_add_frames_float (state, frames, static_cast<std::size_t> (numFrames));
}

double LoudnessMeter::integratedLoudness() const
{
    double loudness = -std::numeric_limits<double>::infinity();
    if (ebur128_loudness_global (state, &loudness) != EBUR128_SUCCESS)
        return -std::numeric_limits<double>::infinity();
    return loudness;
}

double LoudnessMeter::truePeak() const
{
    double peak = 0.0;
    for (unsigned channel = 0; channel < 2; ++channel)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state, channel, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
}
