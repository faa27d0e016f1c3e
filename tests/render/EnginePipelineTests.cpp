// SPDX-License-Identifier: GPL-3.0-or-later
#include "EnginePipeline.h"
#include "EventTimeline.h"
#include "engine/MeditationEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Session
{
    int sound;
    double rate;
    int blockSize;
    int minutes;         ///< 0: no limit
    int stopBeforeBlock; ///< -1: no stop posted
    long long limit;     ///< samples, -1: none
    int bells = 0;       ///< an index of BELL_CHOICES
};

struct Played
{
    std::vector<float> left;
    std::vector<float> right;
    std::string notes;
    int finalState = 0;
};

std::unique_ptr<MeditationEngine> startedEngine (const Session& session)
{
    auto engine = std::make_unique<MeditationEngine>();
    engine->sound.store (session.sound);
    engine->minutes.store (session.minutes);
    engine->bells.store (session.bells);
    engine->volume.store (0.9f);
    engine->reverb.store (0.6f);
    engine->delay.store (0.7f);
    engine->prepareToPlay (session.blockSize, session.rate);
    engine->command.store (MeditationEngine::start);
    return engine;
}

bool ended (const MeditationEngine& engine)
{
    const int state = engine.sessionState.load();
    return state == MeditationEngine::complete || state == MeditationEngine::idle;
}

/** Plays a session the way a device does, or through the pipeline; stops after mostBlocks blocks. */
Played play (const Session& session, bool pipelined, int mostBlocks = 1 << 30)
{
    auto engine = startedEngine (session);
    EventTimeline timeline (session.rate);
    std::unique_ptr<EnginePipeline> pipeline;
    if (pipelined)
        pipeline = std::make_unique<EnginePipeline> (*engine, session.blockSize, session.limit, session.rate);
    else
        engine->setNoteListener (&timeline);

    Played played;
    juce::AudioBuffer<float> block (2, session.blockSize);
    long long rendered = 0;
    for (int index = 0; index < mostBlocks && (session.limit < 0 || rendered < session.limit); ++index)
    {
        const int length = static_cast<int> (
            session.limit < 0 ? session.blockSize
                              : std::min<long long> (session.blockSize, session.limit - rendered));
        if (index == session.stopBeforeBlock)
            engine->command.store (MeditationEngine::stop);

        block.setSize (2, length, false, false, true);
        if (pipeline != nullptr)
        {
            pipeline->process (block, played.notes);
        }
        else
        {
            engine->process (block);
            timeline.endBlock (length, played.notes);
        }
        played.left.insert (played.left.end(), block.getReadPointer (0), block.getReadPointer (0) + length);
        played.right.insert (played.right.end(), block.getReadPointer (1), block.getReadPointer (1) + length);
        rendered += length;
        if (ended (*engine))
            break;
    }
    played.finalState = engine->sessionState.load();
    return played;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // An empty vector's data() may be null, which memcmp may not be given even for no bytes.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

double loudest (const std::vector<float>& samples)
{
    double largest = 0.0;
    for (const float x : samples)
        largest = std::max (largest, static_cast<double> (std::abs (x)));
    return largest;
}

} // namespace

TEST (EnginePipeline, playsEverySessionSampleForSampleAsTheEngineDoesAlone)
{
    const std::vector<Session> sessions{
        // the stop's fade ends inside a block, for block sizes that divide nothing evenly
        {0, 8000.0, 1, 0, 16000, -1},
        {1, 22050.0, 37, 0, 1300, -1},
        {2, 44100.0, 4096, 0, 30, -1},
        {1, 48000.0, 512, 0, 200, -1},
        // a one-minute session that reaches its length inside a block
        {2, 8000.0, 700, 1, -1, -1},
        // the same with its bells, which ring as it starts and as its end fade begins
        {2, 8000.0, 700, 1, -1, -1, 1},
        // a fixed length whose last block is cut short
        {0, 16000.0, 333, 0, -1, 150001},
        // a stop that overwrites the start: the session never begins
        {0, 48000.0, 512, 0, 0, -1},
    };

    for (const Session& session : sessions)
    {
        SCOPED_TRACE (testing::Message()
                      << "sound " << session.sound << ", " << session.rate << " Hz, blocks of "
                      << session.blockSize << ", stop before block " << session.stopBeforeBlock);
        const Played alone = play (session, false);
        const Played pipelined = play (session, true);

        EXPECT_TRUE (sameBits (pipelined.left, alone.left))
            << pipelined.left.size() << " vs " << alone.left.size();
        EXPECT_TRUE (sameBits (pipelined.right, alone.right));
        EXPECT_EQ (pipelined.notes, alone.notes);
        EXPECT_EQ (pipelined.finalState, alone.finalState);

        if (session.stopBeforeBlock == 0)
        {
            EXPECT_EQ (alone.left.size(), static_cast<std::size_t> (session.blockSize));
            EXPECT_EQ (loudest (alone.left), 0.0);
        }
        else
        {
            // a comparison of silences, or of sessions without a note, would prove little
            EXPECT_GT (loudest (alone.left), 0.001);
            EXPECT_NE (alone.notes.find ('\n'), std::string::npos);
        }
    }
}

TEST (EnginePipeline, aRenderThatGivesUpPartWayLeavesCleanlyWithWhatItHadSoFar)
{
    // A session without an end, left by its caller (an encoder that failed) after a few blocks: the
    // worker, which is voicing the blocks ahead or waiting for room, must let go.
    const Session endless{1, 16000.0, 64, 0, -1, -1};
    const Played reference = play (endless, false, 2000);

    for (const int blocksTaken : {0, 1, 5, 130, 2000})
    {
        SCOPED_TRACE (testing::Message() << blocksTaken << " blocks taken");
        const Played partial = play (endless, true, blocksTaken);
        const auto length =
            static_cast<std::size_t> (blocksTaken) * static_cast<std::size_t> (endless.blockSize);
        ASSERT_EQ (partial.left.size(), length);
        EXPECT_TRUE (sameBits (partial.left, std::vector<float> (reference.left.begin(),
                                                                 reference.left.begin() +
                                                                     static_cast<std::ptrdiff_t> (length))));
    }
}
