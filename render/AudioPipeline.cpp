// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioPipeline.h"

#include <algorithm>

namespace
{
constexpr int framesPerChunk = 16384;
constexpr int chunkCount = 4;
} // namespace

AudioPipeline::AudioPipeline (Consumer consumer, int largestBlock)
    : consume (std::move (consumer))
    , chunkFrames (static_cast<std::size_t> (std::max (framesPerChunk, largestBlock)))
    , handOver (std::vector<Chunk> (chunkCount, Chunk{std::vector<float> (chunkFrames * 2), 0}))
    , filling (handOver.takeEmpty())
{
    // Started last, when every member that run() uses has been built.
    handOver.start ([this] { run(); });
}

float* AudioPipeline::reserve (int numFrames)
{
    // At 512 frames a call, 32 calls fill a 16384-frame chunk exactly and the 33rd hands it on. A
    // numFrames above chunkFrames would not fit even an empty chunk.
    if (filling->frames + static_cast<std::size_t> (numFrames) > chunkFrames)
        handOn();
    return filling->samples.data() + filling->frames * 2;
}

bool AudioPipeline::add (int numFrames)
{
    filling->frames += static_cast<std::size_t> (numFrames);
    return !failed;
}

void AudioPipeline::handOn()
{
    handOver.passFull (filling);
    // Waits while the other three chunks are all full or being consumed.
    filling = handOver.takeEmpty();
    filling->frames = 0;
}

bool AudioPipeline::finish()
{
    // Must come before stop(): once closed, takeEmpty() gives nullptr, which handOn() would
    // dereference.
    if (filling->frames > 0)
        handOn();
    // Returns once the worker has drained the full chunks and ended, so failed is final below.
    handOver.stop();
    return !failed;
}

void AudioPipeline::run()
{
    while (Chunk* chunk = handOver.takeFull())
    {
        // After a failure the rest is only drained, so that the renderer never waits for nothing.
        if (!failed && !consume (chunk->samples.data(), static_cast<int> (chunk->frames)))
            failed = true;
        handOver.passEmpty (chunk);
    }
}
