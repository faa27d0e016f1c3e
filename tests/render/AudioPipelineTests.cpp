// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioPipeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

/** Sends numbered frames through a pipeline in blocks of the given sizes; returns what arrived. */
std::vector<float> carry (const std::vector<int>& blockSizes, int repeats)
{
    std::vector<float> received;
    // received is declared before the pipeline, so it outlives the pipeline whose consumer appends
    // to it.
    AudioPipeline pipeline (
        [&received] (const float* frames, int numFrames)
        {
            // A frame is two interleaved samples, so 37 frames append 74 floats.
            received.insert (received.end(), frames, frames + 2 * static_cast<std::ptrdiff_t> (numFrames));
            return true;
        },
        4096);

    // A float counts whole numbers exactly up to 16777216. The run below sends 6697 frames 40
    // times, 535760 samples, so each number stays distinct.
    float next = 0.0f;
    for (int round = 0; round < repeats; ++round)
        for (const int size : blockSizes)
        {
            float* frames = pipeline.reserve (size);
            for (int i = 0; i < 2 * size; ++i)
                frames[i] = next++;
            EXPECT_TRUE (pipeline.add (size));
        }
    // finish() comes before the return, because received is handed back before the pipeline's
    // destructor runs.
    EXPECT_TRUE (pipeline.finish());
    return received;
}

} // namespace

TEST (AudioPipeline, everyFrameArrivesOnceAndInOrderWhateverTheBlockSizes)
{
    const std::vector<int> sizes{1, 37, 512, 4096, 3, 2048};
    const auto received = carry (sizes, 40);
    long long expected = 0;
    for (const int size : sizes)
        expected += 2LL * size * 40;
    ASSERT_EQ (static_cast<long long> (received.size()), expected);
    for (std::size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ (received[i], static_cast<float> (i)) << "at sample " << i;
}

TEST (AudioPipeline, aConsumerThatFailsStopsTheProducerWithoutAHang)
{
    int calls = 0;
    AudioPipeline pipeline (
        [&calls] (const float*, int)
        {
            ++calls;
            return false;
        },
        512);

    bool stillTaken = true;
    // The bound turns a refusal that never comes into a failed check instead of an endless loop.
    // Which block is first refused is left open, since add() may still accept some after the
    // consumer has failed.
    for (int block = 0; block < 100000 && stillTaken; ++block)
    {
        pipeline.reserve (512);
        stillTaken = pipeline.add (512);
    }
    EXPECT_FALSE (stillTaken);
    EXPECT_FALSE (pipeline.finish());
    // One false is final: blocks accepted before the refusal are not offered to the consumer.
    EXPECT_EQ (calls, 1);
}
