// SPDX-License-Identifier: GPL-3.0-or-later
#include "EnginePipeline.h"

#include <algorithm>

namespace
{
// A batch is handed over as a whole, so that blocks of a few samples do not each pay for a wake-up.
constexpr int samplesPerBatch = 8192;
// One batch being voiced, one being finished, one spare for the unevenness of the two.
constexpr int batchCount = 3;
} // namespace

EnginePipeline::EnginePipeline (MeditationEngine& engineToPlay, int samplesPerBlock, long long sampleLimit,
                                double notesSampleRate)
    : engine (engineToPlay)
    , blockSize (samplesPerBlock)
    , limit (sampleLimit)
    , handOver (emptyBatches (samplesPerBlock))
{
    if (notesSampleRate > 0.0)
        timeline = std::make_unique<EventTimeline> (notesSampleRate);
    engine.setNoteListener (timeline.get());
}

EnginePipeline::~EnginePipeline()
{
    // The worker may be voicing a block, which tells the listener its notes.
    handOver.stop();
    engine.setNoteListener (nullptr);
}

std::vector<EnginePipeline::Batch> EnginePipeline::emptyBatches (int samplesPerBlock)
{
    const int capacity = std::max (samplesPerBatch, samplesPerBlock);
    std::vector<Batch> batches (batchCount);
    for (Batch& batch : batches)
    {
        batch.voice.setSize (2, capacity);
        batch.blockLengths.reserve (static_cast<std::size_t> (capacity / std::max (samplesPerBlock, 1)) + 1);
        batch.rowEnds.reserve (batch.blockLengths.capacity());
    }
    return batches;
}

void EnginePipeline::process (juce::AudioBuffer<float>& block, std::string& noteRows)
{
    // The start is taken here, before the worker first touches the voice, which it resets.
    if (!engine.takeCommand())
    {
        block.clear();
        return;
    }
    if (!handOver.started())
        handOver.start ([this] { run(); });

    if (current == nullptr || nextBlock == current->blockLengths.size())
        takeNextBatch();

    const int length = current->blockLengths[nextBlock];
    jassert (length == block.getNumSamples() && block.getNumChannels() == 2);
    for (int channel = 0; channel < 2; ++channel)
        block.copyFrom (channel, 0, current->voice, channel, nextSample, length);

    const std::size_t rowStart = nextBlock == 0 ? 0 : current->rowEnds[nextBlock - 1];
    noteRows.append (current->rows, rowStart, current->rowEnds[nextBlock] - rowStart);
    nextSample += length;
    ++nextBlock;

    engine.finishBlock (block);
}

void EnginePipeline::takeNextBatch()
{
    if (current != nullptr)
        handOver.passEmpty (current);
    current = handOver.takeFull();
    nextBlock = 0;
    nextSample = 0;
}

void EnginePipeline::run()
{
    while (Batch* batch = handOver.takeEmpty())
    {
        fill (*batch);
        handOver.passFull (batch);
    }
}

void EnginePipeline::fill (Batch& batch)
{
    batch.blockLengths.clear();
    batch.rowEnds.clear();
    batch.rows.clear();

    const int capacity = batch.voice.getNumSamples();
    int used = 0;
    while (used + blockSize <= capacity && (limit < 0 || voiced < limit))
    {
        const int length =
            static_cast<int> (limit < 0 ? blockSize : std::min<long long> (blockSize, limit - voiced));
        juce::AudioBuffer<float> region (batch.voice.getArrayOfWritePointers(), 2, used, length);
        engine.renderVoice (region);

        if (timeline != nullptr)
            timeline->endBlock (length, batch.rows);
        batch.blockLengths.push_back (length);
        batch.rowEnds.push_back (batch.rows.size());
        used += length;
        voiced += length;
    }
}
