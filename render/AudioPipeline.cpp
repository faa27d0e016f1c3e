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
    , chunks (chunkCount)
{
    for (Chunk& chunk : chunks)
    {
        chunk.samples.resize (chunkFrames * 2);
        empty.push_back (&chunk);
    }
    filling = empty.front();
    empty.pop_front();
    worker = std::thread ([this] { run(); });
}

AudioPipeline::~AudioPipeline()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        closing = true;
    }
    changed.notify_all();
    if (worker.joinable())
        worker.join();
}

float* AudioPipeline::reserve (int numFrames)
{
    if (filling->frames + static_cast<std::size_t> (numFrames) > chunkFrames)
        handOn();
    return filling->samples.data() + filling->frames * 2;
}

bool AudioPipeline::add (int numFrames)
{
    filling->frames += static_cast<std::size_t> (numFrames);
    const std::lock_guard<std::mutex> guard (lock);
    return !failed;
}

void AudioPipeline::handOn()
{
    std::unique_lock<std::mutex> guard (lock);
    full.push_back (filling);
    changed.notify_all();
    changed.wait (guard, [this] { return !empty.empty(); });
    filling = empty.front();
    empty.pop_front();
    filling->frames = 0;
}

bool AudioPipeline::finish()
{
    if (filling->frames > 0)
        handOn();
    std::unique_lock<std::mutex> guard (lock);
    closing = true;
    changed.notify_all();
    guard.unlock();
    worker.join();
    return !failed;
}

void AudioPipeline::run()
{
    for (;;)
    {
        Chunk* chunk = nullptr;
        bool keepGoing = true;
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return !full.empty() || closing; });
            if (full.empty())
                return;
            chunk = full.front();
            full.pop_front();
            keepGoing = !failed;
        }

        // After a failure the rest is only drained, so that the renderer never waits for nothing.
        const bool consumed = !keepGoing || consume (chunk->samples.data(), static_cast<int> (chunk->frames));

        const std::lock_guard<std::mutex> guard (lock);
        failed = failed || !consumed;
        empty.push_back (chunk);
        changed.notify_all();
    }
}
