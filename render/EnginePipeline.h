// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BlockHandOver.h"
#include "EventTimeline.h"
#include "engine/MeditationEngine.h"

#include <memory>
#include <string>
#include <vector>

/** Plays a session's stereo blocks as MeditationEngine::process would, on two cores: a worker thread
    computes the voice of the blocks ahead (the world and the synth's voice) while the caller finishes
    the current one (the delay, the reverb and the engine's fades). The worker runs ahead by a few
    batches of blocks; what it made after the session's end is dropped, audio and notes alike.

    The engine must be prepared and its start posted; after the first block the only command it may
    be sent is a stop, since a start would reset the voice while the worker plays it. The engine's note
    listener belongs to the pipeline. */
class EnginePipeline
{
public:
    /** Blocks of blockSize samples, the last one shorter where limit (-1: none) cuts it. With a
        sampleRate above 0 the notes are captured as EventTimeline rows. */
    EnginePipeline (MeditationEngine& engine, int blockSize, long long limit, double notesSampleRate);
    ~EnginePipeline();
    EnginePipeline (const EnginePipeline&) = delete;
    EnginePipeline& operator= (const EnginePipeline&) = delete;

    /** Renders the next block into block, which must be two channels of that block's length, and
        appends the rows of its notes to noteRows. */
    void process (juce::AudioBuffer<float>& block, std::string& noteRows);

private:
    struct Batch
    {
        juce::AudioBuffer<float> voice;
        std::vector<int> blockLengths;
        std::vector<std::size_t> rowEnds;
        std::string rows;
    };

    MeditationEngine& engine;
    const int blockSize;
    const long long limit;
    std::unique_ptr<EventTimeline> timeline;

    // The worker's own.
    long long voiced = 0;

    // After what the worker uses, so that the worker is stopped before those go.
    BlockHandOver<Batch> handOver;

    // The caller's own.
    Batch* current = nullptr;
    std::size_t nextBlock = 0;
    int nextSample = 0;

    static std::vector<Batch> emptyBatches (int samplesPerBlock);
    void run();
    void fill (Batch& batch);
    void takeNextBatch();
};
