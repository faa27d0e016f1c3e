// SPDX-License-Identifier: GPL-3.0-or-later
#include "SynthTestSupport.h"
#include "synth/RoomReverb.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{

using synth_test::bitsOf;
using velm::RoomReverb;

// Runs JUCE's reverb and RoomReverb side by side on the same stereo noise and demands the same
// output bits from both. A row of cases picks a sample rate and a block size, and its run of about
// 1.5 seconds is cut into six stretches whose parameters come from parametersFor. Both reverbs
// must receive the same calls in the same order, since their tails carry over from block to block
// and one missed change would show in later samples.
struct ReverbCase
{
    double rate;
    int blockSize;
};

/** Parameters for one stretch of a run: the ones the chain uses and a few it does not, freeze
    included, so that every glide and both branches of the damping are exercised. */
RoomReverb::Parameters parametersFor (int stretchIndex)
{
    RoomReverb::Parameters parameters;
    // The six stretches take the cases 0, 1, 2, 3, 0, 1, so the two silent ones decay under the
    // first two settings.
    switch (stretchIndex % 4)
    {
        case 0:
            parameters.roomSize = 0.85f;
            parameters.damping = 0.65f;
            parameters.wetLevel = 1.0f;
            parameters.dryLevel = 0.0f;
            parameters.width = 1.0f;
            break;
        case 1:
            parameters.roomSize = 0.3f;
            parameters.damping = 0.1f;
            parameters.wetLevel = 0.5f;
            parameters.dryLevel = 0.4f;
            parameters.width = 0.25f;
            break;
        case 2:
            // The other fields keep the defaults of Parameters, as the wet, dry and width values
            // do in the last case.
            parameters.freezeMode = 1.0f;
            break;
        default:
            parameters.roomSize = 1.0f;
            parameters.damping = 1.0f;
            break;
    }
    return parameters;
}

TEST (RoomReverb, givesJucesReverbBitForBitAtEveryRateBlockSizeAndParameterChange)
{
    const ReverbCase cases[] = {{22050.0, 512}, {44100.0, 1},    {44100.0, 37},  {48000.0, 256},
                                {48000.0, 257}, {48000.0, 2048}, {96000.0, 512}, {192000.0, 4096}};

    for (const auto& row : cases)
    {
        SCOPED_TRACE (std::to_string (row.rate) + " Hz, blocks of " + std::to_string (row.blockSize));
        juce::Reverb reference;
        RoomReverb reverb;
        reference.setSampleRate (row.rate);
        reverb.setSampleRate (row.rate);

        std::mt19937 random (7);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        const auto total = static_cast<int> (1.5 * row.rate);
        const int stretchLength = total / 6;
        std::vector<float> left (static_cast<std::size_t> (row.blockSize));
        std::vector<float> right (left.size());

        for (int done = 0; done < total; done += row.blockSize)
        {
            const int stretchIndex = done / stretchLength;
            // True for the first block that starts in a stretch, which need not start on its
            // boundary: at 48000 Hz a stretch is 12000 samples, and with blocks of 256 the second
            // stretch takes its parameters at 12032, where the remainder is 32. This needs blocks
            // shorter than a stretch.
            if (done % stretchLength < row.blockSize)
            {
                reference.setParameters (parametersFor (stretchIndex));
                reverb.setParameters (parametersFor (stretchIndex));
            }
            // Once the middle stretch clears both, and the two last stretches are silence, so that the
            // tails decay through the range where undenormalising matters.
            if (done / stretchLength != (done + row.blockSize) / stretchLength && stretchIndex == 2)
            {
                reference.reset();
                reverb.reset();
            }

            const bool silent = stretchIndex >= 4;
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                left[i] = silent ? 0.0f : sample (random);
                right[i] = silent ? 0.0f : sample (random);
            }
            std::vector<float> expectedLeft = left;
            std::vector<float> expectedRight = right;

            // The reference goes one sample per call and the product a whole block, so equality
            // also shows that the block size leaves the result alone.
            for (std::size_t i = 0; i < left.size(); ++i)
                reference.processStereo (&expectedLeft[i], &expectedRight[i], 1);
            reverb.processStereo (left.data(), right.data(), row.blockSize);

            for (std::size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (bitsOf (left[i]), bitsOf (expectedLeft[i]))
                    << "left, sample " << done + static_cast<int> (i);
                ASSERT_EQ (bitsOf (right[i]), bitsOf (expectedRight[i]))
                    << "right, sample " << done + static_cast<int> (i);
            }
        }
    }
}

} // namespace
