// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoudnessGain.h"
#include "LoudnessMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;

/** A tone whose level steps through quiet and loud stretches and fades at both ends, like a
    session: many blocks lie near the gates once it is made quiet. */
std::vector<float> steppedTone (float gain)
{
    const int frames = static_cast<int> (sampleRate * 30.0);
    std::vector<float> samples (static_cast<std::size_t> (frames) * 2);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;
        const double fade = std::min ({1.0, t / 5.0, (30.0 - t) / 3.0});
        const double level = (static_cast<int> (t / 2.0) % 3 == 0 ? 0.15 : 0.3) * fade;
        const auto sample = static_cast<float> (level * std::sin (2.0 * M_PI * 500.0 * t)) * gain;
        samples[2 * static_cast<std::size_t> (i)] = sample;
        samples[2 * static_cast<std::size_t> (i) + 1] = sample;
    }
    return samples;
}

double meteredLoudness (const std::vector<float>& samples)
{
    LoudnessMeter meter (sampleRate);
    meter.add (samples.data(), static_cast<int> (samples.size() / 2));
    return meter.integratedLoudness();
}

} // namespace

TEST (LoudnessGain, theBlocksGiveTheLoudnessThatLibebur128MeasuresAtAnyGain)
{
    const auto tone = steppedTone (1.0f);
    LoudnessMeter meter (sampleRate, true);
    // In pieces that do not line up with the blocks.
    for (std::size_t start = 0; start < tone.size() / 2; start += 1000)
        meter.add (tone.data() + 2 * start,
                   static_cast<int> (std::min<std::size_t> (1000, tone.size() / 2 - start)));
    EXPECT_NEAR (gatedLoudness (meter.blockEnergies(), 0.0), meter.integratedLoudness(), 1e-9);

    // Gains that move blocks across the absolute gate, where the loudness does not simply follow the
    // gain: the prediction is still the loudness of the gained signal.
    double largestNaiveError = 0.0;
    for (const double gain : {-20.0, -45.0, -50.0, -53.0, -56.0})
    {
        SCOPED_TRACE (gain);
        const double measured =
            meteredLoudness (steppedTone (static_cast<float> (std::pow (10.0, gain / 20.0))));
        EXPECT_NEAR (gatedLoudness (meter.blockEnergies(), gain), measured, 0.01);
        largestNaiveError =
            std::max (largestNaiveError, std::abs (measured - (meter.integratedLoudness() + gain)));
    }
    EXPECT_GT (largestNaiveError, 0.5) << "no gain moved a block across a gate";
}

TEST (LoudnessGain, theGainFoundReachesTheTargetWhereTheGatesMoveWithIt)
{
    const auto tone = steppedTone (1.0f);
    LoudnessMeter meter (sampleRate, true);
    meter.add (tone.data(), static_cast<int> (tone.size() / 2));
    for (const double target : {-16.0, -40.0, -55.0, -60.0, -65.0})
    {
        SCOPED_TRACE (target);
        const LoudnessGain found = gainToReach (meter.blockEnergies(), target);
        const double measured =
            meteredLoudness (steppedTone (static_cast<float> (std::pow (10.0, found.gainDecibels / 20.0))));
        EXPECT_NEAR (measured, target, 0.05);
        EXPECT_NEAR (found.loudness, measured, 0.01);
    }
    EXPECT_FALSE (std::isfinite (gainToReach (std::vector<double> (10, 0.0), -16.0).loudness));
}
