// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynthTestSupport.h"
#include "synth/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace
{

using synth_test::bitsOf;
using JuceFilter = juce::dsp::StateVariableTPTFilter<float>;

// Feeds the same noise to three JUCE filters, one per response type, and to one
// velm::StateVariableFilter that returns the three responses from a single call, and compares them
// bit for bit. The filters keep their state from one setting to the next, so a difference in a
// change, reset or snap can carry into later samples. Settings, resets and snaps must therefore
// reach both sides at the same sample.
struct FilterSetting
{
    float cutoffHz;
    float resonance;
};

TEST (StateVariableFilter, givesEachOfJucesThreeResponsesBitForBitThroughChangesResetsAndSnaps)
{
    // Settings as the voice's glides and extremes reach them; each holds for a stretch, and the tiny
    // input of the last stretches lets the states decay to where flushing them matters.
    const std::array<FilterSetting, 6> settings{{{1200.0f, 0.7071f},
                                                 {700.0f, 0.7071f},
                                                 {20.0f, 5.0f},
                                                 {21600.0f, 0.01f},
                                                 {4000.0f, 1.0f},
                                                 {90.0f, 0.2f}}};

    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz");
        std::array<JuceFilter, 3> reference;
        const std::array<JuceFilter::Type, 3> types{JuceFilter::Type::lowpass, JuceFilter::Type::highpass,
                                                    JuceFilter::Type::bandpass};
        for (std::size_t k = 0; k < reference.size(); ++k)
        {
            reference[k].prepare ({rate, 512, 1});
            reference[k].setType (types[k]);
        }
        velm::StateVariableFilter filter;
        filter.prepare (rate);

        std::mt19937 random (5);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

        for (std::size_t stretch = 0; stretch < settings.size(); ++stretch)
        {
            const auto [cutoffHz, resonance] = settings[stretch];
            for (auto& juceFilter : reference)
            {
                juceFilter.setCutoffFrequency (cutoffHz);
                juceFilter.setResonance (resonance);
            }
            filter.setCutoffAndResonance (cutoffHz, resonance);
            // The reset comes after the new settings and must leave them in force: the 4000
            // samples that follow are compared without setting them again.
            if (stretch == 3)
            {
                for (auto& juceFilter : reference)
                    juceFilter.reset();
                filter.reset();
            }

            // Stretches 0 to 3 run at full scale, 4 and 5 at 1e-30, which is still far above the
            // smallest normal float of about 1.2e-38.
            const float scale = stretch + 2 < settings.size() ? 1.0f : 1.0e-30f;
            for (int i = 0; i < 4000; ++i)
            {
                const float x = scale * sample (random);
                const auto responses = filter.processSample (x);
                const std::array<float, 3> ours{responses.lowpass, responses.highpass, responses.bandpass};

                // processSample advances the reference's state, so it must run once per filter and
                // input sample; ASSERT_EQ evaluates its arguments once.
                for (std::size_t k = 0; k < reference.size(); ++k)
                    ASSERT_EQ (bitsOf (ours[k]), bitsOf (reference[k].processSample (0, x)))
                        << "response " << k << ", stretch " << stretch << ", sample " << i;

                // Snaps after samples 511, 1023 and so on up to 3583, seven times a stretch, as at
                // the end of blocks of 512.
                if (i % 512 == 511)
                {
                    for (auto& juceFilter : reference)
                        juceFilter.snapToZero();
                    filter.snapToZero();
                }
            }
        }
    }
}

} // namespace
