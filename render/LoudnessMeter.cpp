// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoudnessMeter.h"

#include "LoudnessGain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Well above the oversampling filter's reach (49 taps at four times 48 kHz, fewer above).
constexpr std::size_t framesBefore = 64;
// As a ratio of amplitudes: 20 log10 (0.5) is about -6.02 dB.
constexpr float withinSixDecibels = 0.5f;
constexpr std::size_t framesPerStretch = 1024;
} // namespace

// Two libebur128 states are kept because they are fed differently: loudness gets every frame,
// peaks only the stretches that pass the test in addToPeaks. Either may be null if its setup
// failed, so ready() has to be checked before anything is added.
LoudnessMeter::LoudnessMeter (double sampleRate, bool keepBlocks)
    : loudness (ebur128_init (2, static_cast<unsigned long> (sampleRate), EBUR128_MODE_I))
    , peaks (ebur128_init (2, static_cast<unsigned long> (sampleRate), EBUR128_MODE_TRUE_PEAK))
    , keepingBlocks (keepBlocks)
    // libebur128 hops by a tenth of a second, rounded, and its blocks are four hops long.
    , framesPerHop ((static_cast<std::size_t> (sampleRate) + 5) / 10)
    , framesToNextBlock (4 * framesPerHop)
{
}

LoudnessMeter::~LoudnessMeter()
{
    if (loudness != nullptr)
        ebur128_destroy (&loudness);
    if (peaks != nullptr)
        ebur128_destroy (&peaks);
}

void LoudnessMeter::add (const float* frames, int numFrames)
{
    const auto count = static_cast<std::size_t> (numFrames);
    addToLoudness (frames, count);
    for (std::size_t start = 0; start < count; start += framesPerStretch)
        addToPeaks (frames + 2 * start, std::min (framesPerStretch, count - start));
}

void LoudnessMeter::addToLoudness (const float* frames, std::size_t count)
{
    if (!keepingBlocks)
    {
        ebur128_add_frames_float (loudness, frames, count);
        return;
    }
    // Cut where libebur128 completes a block: its momentary loudness is then that block's.
    while (count > 0)
    {
        // At 48 kHz a hop is 4800 frames. 20000 frames given to a new meter are cut into 19200,
        // which complete the first block, and 800, which leave 4000 to the next.
        const std::size_t part = std::min (count, framesToNextBlock);
        ebur128_add_frames_float (loudness, frames, part);
        frames += 2 * part;
        count -= part;
        framesToNextBlock -= part;
        if (framesToNextBlock == 0)
        {
            double momentary = 0.0;
            ebur128_loudness_momentary (loudness, &momentary);
            // A silent block has a momentary loudness of minus infinity, which becomes an energy
            // of 0 and still takes its place in the list.
            blocks.push_back (energyOfLoudness (momentary));
            framesToNextBlock = framesPerHop;
        }
    }
}

void LoudnessMeter::addToPeaks (const float* frames, std::size_t count)
{
    float stretchPeak = 0.0f;
    for (std::size_t i = 0; i < count * 2; ++i)
        stretchPeak = std::max (stretchPeak, std::abs (frames[i]));
    // Raised before the test below, so a stretch that sets a new maximum is always measured.
    loudestSample = std::max (loudestSample, stretchPeak);

    // With a loudest sample of 0.8, a stretch peaking at 0.41 is measured and one at 0.39 is
    // skipped. The test against zero keeps leading silence out, where 0 >= 0 would hold.
    const bool couldHoldThePeak = stretchPeak > 0.0f && stretchPeak >= withinSixDecibels * loudestSample;
    if (couldHoldThePeak)
    {
        if (lastStretchSkipped)
            ebur128_add_frames_float (peaks, lastFrames.data(), lastFrames.size() / 2);
        ebur128_add_frames_float (peaks, frames, count);
    }
    lastStretchSkipped = !couldHoldThePeak;

    // Kept after measured stretches too, though used only when the stretch was skipped.
    const std::size_t kept = std::min (count, framesBefore);
    lastFrames.assign (frames + 2 * (count - kept), frames + 2 * count);
}

double LoudnessMeter::integratedLoudness() const
{
    double value = -std::numeric_limits<double>::infinity();
    if (ebur128_loudness_global (loudness, &value) != EBUR128_SUCCESS)
        return -std::numeric_limits<double>::infinity();
    return value;
}

double LoudnessMeter::truePeak() const
{
    double peak = 0.0;
    for (unsigned channel = 0; channel < 2; ++channel)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (peaks, channel, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }
    // The peak is a linear amplitude: 0.5 gives about -6.02 dBTP. Zero is caught before the
    // logarithm.
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
}
