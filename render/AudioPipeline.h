// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BlockHandOver.h"

#include <atomic>
#include <functional>
#include <vector>

/** Carries interleaved stereo audio from the thread that renders it to a second
    thread that meters, encodes and writes it, in order, so that rendering never
    waits for the encoder or the disk (and the two run on two cores). */
class AudioPipeline
{
public:
    /** consume receives every frame in order and returns false to stop taking more. */
    using Consumer = std::function<bool (const float* frames, int numFrames)>;

    AudioPipeline (Consumer consumer, int largestBlock);
    AudioPipeline (const AudioPipeline&) = delete;
    AudioPipeline& operator= (const AudioPipeline&) = delete;

    /** Room for numFrames interleaved frames, to be filled and then passed to add(). */
    float* reserve (int numFrames);

    /** Hands on the numFrames frames just written at reserve(); false once the consumer has failed. */
    bool add (int numFrames);

    /** Waits until everything added has been consumed; false if the consumer failed. */
    bool finish();

private:
    struct Chunk
    {
        std::vector<float> samples;
        std::size_t frames = 0;
    };

    Consumer consume;
    std::size_t chunkFrames;
    std::atomic<bool> failed{false};
    // After what the worker uses, so that the worker is stopped before those go.
    BlockHandOver<Chunk> handOver;
    Chunk* filling = nullptr;

    void handOn();
    void run();
};
