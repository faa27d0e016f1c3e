// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineHarness.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using quenari::testing::RealtimeGuard;

namespace
{

// A change is applied before the first block that starts at or after its time, so the block size
// decides how late it can come.
struct Scripted
{
    double atSeconds;
    std::function<void (MeditationEngine&)> change;
};

/** A whole session with every kind of change a user can make while it runs, its bells ringing. */
const std::vector<Scripted>& userScript()
{
    // Entries must stay in order of time, because the test walks them with one index and stops at
    // the first that is not yet due. Entries with the same time run as listed, so the bells are
    // set before the first start. The stop at 6 s falls within the fade of the one at 5 s, and the
    // start at 12 s interrupts a running session.
    static const std::vector<Scripted> script{
        {0.0, [] (MeditationEngine& e) { e.bells.store (2); }},
        {0.0, [] (MeditationEngine& e) { e.command.store (MeditationEngine::start); }},
        {1.5, [] (MeditationEngine& e) { e.sound.store (1); }},
        {2.0, [] (MeditationEngine& e) { e.volume.store (0.9f); }},
        {2.5, [] (MeditationEngine& e) { e.reverb.store (0.1f); }},
        {3.0, [] (MeditationEngine& e) { e.delay.store (0.8f); }},
        {3.5, [] (MeditationEngine& e) { e.sound.store (2); }},
        {4.0, [] (MeditationEngine& e) { e.minutes.store (0); }},
        {5.0, [] (MeditationEngine& e) { e.command.store (MeditationEngine::stop); }},
        {6.0, [] (MeditationEngine& e) { e.command.store (MeditationEngine::stop); }},
        {8.5, [] (MeditationEngine& e) { e.bells.store (1); }},
        {9.0, [] (MeditationEngine& e) { e.command.store (MeditationEngine::start); }},
        {10.0, [] (MeditationEngine& e) { e.sound.store (0); }},
        {10.5, [] (MeditationEngine& e) { e.minutes.store (1); }},
        {11.0, [] (MeditationEngine& e) { e.volume.store (0.0f); }},
        {11.5, [] (MeditationEngine& e) { e.volume.store (1.0f); }},
        {12.0, [] (MeditationEngine& e) { e.command.store (MeditationEngine::start); }},
        {13.0, [] (MeditationEngine& e) { e.minutes.store (0); }},
        {13.5, [] (MeditationEngine& e) { e.minutes.store (1); }},
        {13.6, [] (MeditationEngine& e) { e.bells.store (0); }},
    };
    return script;
}

// Must stay beyond the last change at 13.6 s, or the final entries would never run.
constexpr double scriptSeconds = 14.0;

struct SampleCensus
{
    long long nonFinite = 0;
    // Subnormals are non-zero values too small for the normal float format. Many processors handle
    // them far more slowly, which can make a block miss its deadline.
    long long subnormal = 0;
    float peak = 0.0f;

    void count (const juce::AudioBuffer<float>& block)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const float sample = block.getSample (channel, i);
                // Non-finite samples are sorted out first, so an infinity or NaN is counted but
                // cannot spoil the peak.
                if (!std::isfinite (sample))
                    ++nonFinite;
                else if (std::fpclassify (sample) == FP_SUBNORMAL)
                    ++subnormal;
                else
                    peak = std::max (peak, std::abs (sample));
            }
    }
};

struct Case
{
    double rate;
    int blockSize;
};

class EngineTorture : public testing::TestWithParam<Case>
{
};

} // namespace

TEST_P (EngineTorture, aScriptedSessionNeverAllocatesLocksOrProducesBadSamples)
{
    const double rate = GetParam().rate;
    const int blockSize = GetParam().blockSize;
    EngineHarness harness (rate, blockSize);
    // The script is built on its first use, and that allocates. Fetching it here, like building
    // the harness above, keeps this out of the counted stretch.
    const auto& script = userScript();
    std::size_t nextChange = 0;
    SampleCensus census;
    // Rounds down to whole blocks: at 44.1 kHz with 512 samples, 1205.9 becomes 1205.
    const auto totalBlocks = static_cast<long long> (scriptSeconds * rate / blockSize);
    const auto counts = RealtimeGuard::countDuring (
        [&]
        {
            for (long long blockIndex = 0; blockIndex < totalBlocks; ++blockIndex)
            {
                // Worked out from the block index each time rather than summed, so no rounding
                // error builds up over blocks of a single sample.
                const double blockStart = static_cast<double> (blockIndex * blockSize) / rate;
                // A loop, since several changes can be due at once, as the two at 0 s are. With
                // 512 samples at 48 kHz, the change at 1.5 s is applied at block 141, which starts
                // at 1.504 s.
                while (nextChange < script.size() && script[nextChange].atSeconds <= blockStart)
                    script[nextChange++].change (harness.engine);
                // Called directly because renderBlock() would also resize the buffer within the
                // counted stretch. The census that follows runs there as well, so it must not
                // allocate or lock either.
                harness.engine.process (harness.block);
                census.count (harness.block);
            }
        });

    EXPECT_EQ (counts, quenari::testing::RealtimeCounts{});
    EXPECT_EQ (census.nonFinite, 0);
    EXPECT_EQ (census.subnormal, 0);
    EXPECT_GT (census.peak, 0.01f) << "the script must actually play";
    // The script raises the volume to 1 at 11.5 s, so the ceiling for full volume is the one that
    // applies to the whole run.
    EXPECT_LE (census.peak, fullVolumeCeiling);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, EngineTorture,
                          testing::Values (Case{44100.0, 1}, Case{44100.0, 37}, Case{44100.0, 512},
                                           Case{48000.0, 1}, Case{48000.0, 37}, Case{48000.0, 512},
                                           Case{96000.0, 1}, Case{96000.0, 37}, Case{96000.0, 512}),
                          [] (const testing::TestParamInfo<Case>& row)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names and needs each to be unique. The cast drops the decimals
                              // that would bring in a dot, giving names such as 44100Hz_block37.
                              return std::to_string (static_cast<int> (row.param.rate)) + "Hz_block" +
                                     std::to_string (row.param.blockSize);
                          });
