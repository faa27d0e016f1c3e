// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorldTestSupport.h"

#include "world/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

using velm::Engine;
using velm::NoteEvent;

namespace
{
// Pins down what a seeded engine draws: its cells, the order in which it deals them, its mutations
// and the loop over recorded events. Seed 1 serves as the reference, with cells, order and first
// pass written out here, so a change in how many random numbers are taken, or when, shows up as a
// wrong value. Other tests step a copy of the generator's state with worldtest::nextState and
// compare it with the engine's, which proves the exact number of draws. While a loop plays, next
// returns recorded events and leaves both cells and generator alone.
constexpr std::array<Engine::Cell, 8> seedOneCells{
    {{55, 8}, {50, 7}, {48, 15}, {52, 11}, {62, 9}, {64, 2}, {67, 13}, {60, 1}}};
// Entry n is the index of the cell that draw n plays, so the first draw plays cell 3 and the last
// cell 0.
constexpr std::array<std::int32_t, 8> seedOneOrder{3, 7, 1, 4, 2, 5, 6, 0};
// Follows from the two tables above with a length scale of 2: cell 3 is {52, 11}, so the first
// event has note 52, length 22, step 3 and a size equal to its length.
constexpr std::array<NoteEvent, 8> seedOneFirstPass{{{52, 22, 3, 22},
                                                     {60, 2, 7, 2},
                                                     {50, 14, 1, 14},
                                                     {62, 18, 4, 18},
                                                     {48, 30, 2, 30},
                                                     {64, 4, 5, 4},
                                                     {67, 26, 6, 26},
                                                     {55, 16, 0, 16}}};

// The constructor has already built a pattern from the default settings, so the engine must be
// reseeded after the fields are set, or they would not shape the cells.
Engine engineWith (int stepCount, int root, int scale, int octaves)
{
    Engine engine{1};
    engine.stepCount = stepCount;
    engine.root = root;
    engine.scale = scale;
    engine.octaves = octaves;
    engine.reseed (1);
    return engine;
}

// Gives each i a note and a length of its own, so that a comparison tells which recorded event
// came back. The step wraps at 8.
NoteEvent recordedEvent (int i)
{
    return {60 + i, i + 1, i % 8, i + 1};
}

// Looks at the first stepCount cells, the ones in use. Lengths lie in 1 to 16, so with 16 cells
// each length occurs exactly once.
void expectDistinctNotesAndLengths (const Engine& engine)
{
    std::set<std::int32_t> notes;
    std::set<std::int32_t> lengths;
    for (int i = 0; i < engine.stepCount; ++i)
    {
        const auto& cell = engine.cells[static_cast<std::size_t> (i)];
        notes.insert (cell.note);
        lengths.insert (cell.length);
        EXPECT_GE (cell.length, 1);
        EXPECT_LE (cell.length, 16);
    }
    EXPECT_EQ (notes.size(), static_cast<std::size_t> (engine.stepCount));
    if (engine.stepCount > 1)
    {
        EXPECT_EQ (lengths.size(), static_cast<std::size_t> (engine.stepCount));
    }
}

// A sorted permutation reads 0, 1, 2 and so on, so a cell dealt twice or left out shifts an entry
// and fails.
void expectPermutation (const Engine& engine)
{
    std::vector<std::int32_t> dealt (engine.order.begin(), engine.order.begin() + engine.stepCount);
    std::sort (dealt.begin(), dealt.end());
    for (int i = 0; i < engine.stepCount; ++i)
        EXPECT_EQ (dealt[static_cast<std::size_t> (i)], i);
}
} // namespace

TEST (PatternEngine, seedOneBuildsTheKnownPatternWithOneOrTwoOctaves)
{
    // One octave of this scale has five notes, too few for eight cells. The pool therefore grows
    // to two octaves, and both settings build the same pattern.
    for (const int octaves : {1, 2})
    {
        SCOPED_TRACE (testing::Message() << "octaves " << octaves);
        const auto engine = engineWith (8, 0, 2, octaves);

        for (std::size_t i = 0; i < seedOneCells.size(); ++i)
        {
            EXPECT_EQ (engine.cells[i].note, seedOneCells[i].note) << "cell " << i;
            EXPECT_EQ (engine.cells[i].length, seedOneCells[i].length) << "cell " << i;
            EXPECT_EQ (engine.order[i], seedOneOrder[i]) << "order " << i;
        }
    }
}

TEST (PatternEngine, aSeedOfZeroBehavesExactlyLikeASeedOfOne)
{
    Engine zero{0};
    Engine one{1};
    EXPECT_EQ (zero.seed, 1u);
    EXPECT_EQ (zero.rng, one.rng);

    // A mutation chance of one half makes the draws depend on the generator at every step, so two
    // states that differed anywhere would soon part.
    for (int draw = 0; draw < 40; ++draw)
        EXPECT_EQ (zero.next (2, 0.5f, false), one.next (2, 0.5f, false)) << "draw " << draw;
}

TEST (PatternEngine, theFirstPassDealsEveryCellInTheKnownOrder)
{
    Engine engine{1};
    // The mutation chance of 0 keeps the cells as they were built, which the known events rely on.
    for (std::size_t i = 0; i < seedOneFirstPass.size(); ++i)
        EXPECT_EQ (engine.next (2, 0.0f, false), seedOneFirstPass[i]) << "draw " << i;
}

TEST (PatternEngine, theNinthDrawOpensANewPass)
{
    Engine engine{1};
    for (int i = 0; i < 8; ++i)
        engine.next (2, 0.0f, false);

    // The reshuffle is lazy: the finished pass's order stays until the next draw.
    EXPECT_EQ (engine.position, 8);
    EXPECT_TRUE (std::equal (seedOneOrder.begin(), seedOneOrder.end(), engine.order.begin()));

    const auto ninth = engine.next (2, 0.0f, false);
    // The new pass has already used its first entry, so the position is 1 and not 0.
    EXPECT_EQ (engine.position, 1);
    EXPECT_EQ (ninth.step, engine.order[0]);
    expectPermutation (engine);

    // Eight draws that give eight different steps show that the second pass, too, deals each cell
    // once.
    std::set<std::int32_t> secondPass{ninth.step};
    for (int i = 0; i < 7; ++i)
        secondPass.insert (engine.next (2, 0.0f, false).step);
    EXPECT_EQ (secondPass.size(), 8u);
}

TEST (PatternEngine, aRootShiftMovesEveryNoteAndChangesNothingElse)
{
    // The root is added to the notes after the random choices, so it costs no draw: lengths and
    // order stay the same, and with root 2 the first note is 54 instead of 52.
    for (const int root : {2, 5})
    {
        SCOPED_TRACE (testing::Message() << "root " << root);
        auto engine = engineWith (8, root, 2, 1);

        for (std::size_t i = 0; i < seedOneCells.size(); ++i)
        {
            EXPECT_EQ (engine.cells[i].note, seedOneCells[i].note + root) << "cell " << i;
            EXPECT_EQ (engine.cells[i].length, seedOneCells[i].length) << "cell " << i;
            EXPECT_EQ (engine.order[i], seedOneOrder[i]) << "order " << i;
        }
        for (std::size_t i = 0; i < seedOneFirstPass.size(); ++i)
        {
            auto expected = seedOneFirstPass[i];
            expected.note += root;
            EXPECT_EQ (engine.next (2, 0.0f, false), expected) << "draw " << i;
        }
    }
}

TEST (PatternEngine, afterARestartTheDrawsRepeat)
{
    Engine engine{1};
    // Eleven draws run into the second pass, whose shuffle has changed both the order and the
    // generator. The restart has to bring back the first order, not just the position.
    for (int i = 0; i < 11; ++i)
        engine.next (2, 0.0f, false);

    engine.restart();
    EXPECT_EQ (engine.position, 0);
    for (std::size_t i = 0; i < seedOneFirstPass.size(); ++i)
        EXPECT_EQ (engine.next (2, 0.0f, false), seedOneFirstPass[i]) << "draw " << i;
}

TEST (PatternEngine, theLengthScaleIsClampedToOneToFour)
{
    struct Row
    {
        int lengthScale;
        int factor;
    };
    for (const auto row : {Row{-3, 1}, Row{0, 1}, Row{1, 1}, Row{3, 3}, Row{4, 4}, Row{8, 4}})
    {
        SCOPED_TRACE (testing::Message() << "lengthScale " << row.lengthScale);
        Engine engine{1};
        const auto event = engine.next (row.lengthScale, 0.0f, false);
        // The first draw plays cell 3, whose length is 11. A scale of 8 counts as 4 and gives 44,
        // while -3 counts as 1 and gives 11.
        EXPECT_EQ (event.length, 11 * row.factor);
        EXPECT_EQ (event.size, event.length);
    }
}

TEST (PatternEngine, unorderedDrawsPickCellsFromTheStreamAndNeverAdvanceTheDeal)
{
    Engine engine{1};
    engine.ordered = false;
    const auto order = engine.order;
    // A copy of the generator's state, stepped alongside the engine to predict each pick.
    auto state = engine.rng;

    for (int draw = 0; draw < 50; ++draw)
    {
        // One number per draw: the pick takes it, and a mutation chance of 0 takes none.
        state = worldtest::nextState (state);
        const auto event = engine.next (1, 0.0f, false);
        EXPECT_EQ (event.step, static_cast<std::int32_t> (state % 8u)) << "draw " << draw;
        EXPECT_EQ (event.note, engine.cells[static_cast<std::size_t> (event.step)].note);
    }
    // The deal waits untouched, at the position and in the order it had before the unordered
    // draws.
    EXPECT_EQ (engine.position, 0);
    EXPECT_EQ (engine.order, order);
}

TEST (PatternEngine, aMutationChanceOfZeroConsumesNoDrawAndOneMutatesEveryCell)
{
    Engine still{1};
    const auto dealtState = still.rng;
    // Stays within the first pass, because a ninth draw would shuffle and so move the generator
    // for another reason.
    for (int i = 0; i < 8; ++i)
        still.next (2, 0.0f, false);
    EXPECT_EQ (still.rng, dealtState);

    // With chance 1 every draw takes one number for the chance and two for the mutation.
    Engine restless{1};
    auto state = restless.rng;
    for (int i = 0; i < 8; ++i)
    {
        restless.next (2, 1.0f, false);
        // Three steps for each draw. The eight draws end before the next shuffle, which would take
        // further numbers.
        state = worldtest::nextState (worldtest::nextState (worldtest::nextState (state)));
        EXPECT_EQ (restless.rng, state) << "draw " << i;
    }
}

TEST (PatternEngine, aMutatedCellIsReadAfterItsMutation)
{
    Engine engine{1};
    // The chance of 1 makes sure that this draw mutates its cell. Had the event been read before
    // the mutation, it would still carry the old values.
    const auto event = engine.next (2, 1.0f, false);
    const auto& cell = engine.cells[static_cast<std::size_t> (event.step)];
    EXPECT_EQ (event.note, cell.note);
    // The cell keeps its unscaled length; the length scale of 2 is applied to the event alone.
    EXPECT_EQ (event.length, cell.length * 2);
}

TEST (PatternEngine, mutationsKeepNotesAndLengthsDistinct)
{
    // A new seed on every run, shown with each failure together with the settings of the trial.
    const auto seed = static_cast<unsigned> (std::random_device{}());
    SCOPED_TRACE (testing::Message() << "seed " << seed);
    std::mt19937 random{seed};

    for (int trial = 0; trial < 300; ++trial)
    {
        // Covers both ends: a single cell, and 16 cells, where all the lengths are taken and a
        // mutation cannot find an unused one.
        const int stepCount = std::uniform_int_distribution<int>{1, 16}(random);
        const int root = std::uniform_int_distribution<int>{0, 11}(random);
        const int scale = std::uniform_int_distribution<int>{0, 5}(random);
        const int octaves = std::uniform_int_distribution<int>{1, 4}(random);
        SCOPED_TRACE (testing::Message() << "trial " << trial << ": stepCount " << stepCount << ", root "
                                         << root << ", scale " << scale << ", octaves " << octaves);
        auto engine = engineWith (stepCount, root, scale, octaves);
        expectDistinctNotesAndLengths (engine);

        for (int mutation = 0; mutation < 40; ++mutation)
        {
            const int cell = std::uniform_int_distribution<int>{0, stepCount - 1}(random);
            const auto before = engine.rng;
            engine.mutate (cell);
            // A mutation takes two numbers whatever the cell and the settings, so the rest of the
            // stream does not depend on how it turned out.
            EXPECT_EQ (engine.rng, worldtest::nextState (worldtest::nextState (before)));
            expectDistinctNotesAndLengths (engine);
        }
    }
}

// The pool grows by whole octaves until it can fill the cells. Sixteen cells on a scale of five
// notes need four octaves, so one requested octave still gives 20 notes. A larger request stands:
// three cells with two octaves of seven notes have 14.
TEST (PatternEngine, mutationsReachExactlyTheNotesOfThePool)
{
    struct Row
    {
        int stepCount;
        int scale;
        int octaves;
        std::size_t poolSize;
        int highestNote;
    };
    // A pool always spans whole octaves and holds at least stepCount notes.
    for (const auto row : {Row{8, 2, 1, 10, 69}, Row{16, 3, 1, 20, 94}, Row{16, 0, 1, 21, 83},
                           Row{16, 5, 4, 48, 95}, Row{3, 4, 2, 14, 70}})
    {
        SCOPED_TRACE (testing::Message() << "stepCount " << row.stepCount << ", scale " << row.scale
                                         << ", octaves " << row.octaves);
        auto engine = engineWith (row.stepCount, 0, row.scale, row.octaves);
        const auto& offsets = velm::SCALES[static_cast<std::size_t> (row.scale)];
        // Only the first SCALE_SIZES entries of a row belong to the scale, so the search must end
        // there and not at the end of the row.
        const auto scaleEnd = offsets.begin() + velm::SCALE_SIZES[static_cast<std::size_t> (row.scale)];
        const auto inScale = [&] (int note)
        { return std::find (offsets.begin(), scaleEnd, note % 12) != scaleEnd; };

        std::set<std::int32_t> seen;
        // Goes round the cells often enough for the largest pool, 48 notes, to be seen whole. The
        // fixed seed makes the outcome the same on each run.
        for (int mutation = 0; mutation < 4000; ++mutation)
        {
            engine.mutate (mutation % row.stepCount);
            for (int i = 0; i < row.stepCount; ++i)
                seen.insert (engine.cells[static_cast<std::size_t> (i)].note);
        }

        // The count, both ends and the membership of the scale work together: a range that holds
        // poolSize scale notes can pass only if each of them was reached.
        EXPECT_EQ (seen.size(), row.poolSize);
        EXPECT_EQ (*seen.begin(), 48);
        EXPECT_EQ (*seen.rbegin(), row.highestNote);
        // A note modulo 12 is directly an offset of the scale because the root is 0 here.
        for (const auto note : seen)
            EXPECT_TRUE (inScale (note)) << "note " << note;
    }
}

TEST (PatternEngine, recordingASeventeenthEventDropsTheFirst)
{
    Engine engine{1};
    for (int i = 0; i < 17; ++i)
        engine.record (recordedEvent (i));

    EXPECT_EQ (engine.historyCount, 16);
    // The history moves down by one place, so slot 0 holds event 1 and slot 15 holds event 16.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (engine.history[static_cast<std::size_t> (i)], recordedEvent (i + 1)) << "slot " << i;
    // A full history starts no loop by itself; a loop length has to be set.
    EXPECT_EQ (engine.loopCount, 0);
}

TEST (PatternEngine, aLoopFreezesWhenTheHistoryReachesItsLengthAndThenRepeatsVerbatim)
{
    for (const int loopLength : {8, 16})
    {
        SCOPED_TRACE (testing::Message() << "loop length " << loopLength);
        Engine engine{1};
        // Set over an empty history, so the loop waits until enough events have been recorded.
        engine.setLoopLength (loopLength);
        EXPECT_EQ (engine.loopCount, 0);

        // Stops one event short, to show that the loop does not start early.
        for (int i = 0; i < loopLength - 1; ++i)
            engine.record (recordedEvent (i));
        EXPECT_EQ (engine.loopCount, 0);

        engine.record (recordedEvent (loopLength - 1));
        ASSERT_EQ (engine.loopCount, loopLength);

        // A playing loop is never overwritten by recording.
        engine.record (recordedEvent (99));

        const auto cells = engine.cells;
        const auto state = engine.rng;
        // Runs round the loop twice and three events further. A length scale of 4 and a mutation
        // chance of 1 would alter drawn cells, but recorded events come back unscaled and
        // unmutated.
        for (int draw = 0; draw < 2 * loopLength + 3; ++draw)
            EXPECT_EQ (engine.next (4, 1.0f, true), recordedEvent (draw % loopLength)) << "draw " << draw;
        // The generator has not moved, so playing a loop costs the pattern no random numbers.
        EXPECT_EQ (engine.rng, state);
        EXPECT_EQ (engine.historyCount, loopLength);
        for (std::size_t i = 0; i < cells.size(); ++i)
            EXPECT_EQ (engine.cells[i].note, cells[i].note);

        // A restart rewinds the loop to its first event and does not end it. The draws above had
        // stopped three events in.
        engine.restart();
        EXPECT_EQ (engine.next (1, 0.0f, false), recordedEvent (0));
    }
}

TEST (PatternEngine, switchingALoopOnOverALongerHistoryPlaysTheNewestEventsAndSwitchingItOffEndsIt)
{
    Engine engine{1};
    for (int i = 0; i < 10; ++i)
        engine.record (recordedEvent (i));

    engine.setLoopLength (8);
    ASSERT_EQ (engine.loopCount, 8);
    // Of the ten events, 0 and 1 are too old for a loop of eight, so it plays 2 to 9.
    for (int draw = 0; draw < 8; ++draw)
        EXPECT_EQ (engine.next (2, 0.0f, false), recordedEvent (2 + draw)) << "draw " << draw;

    engine.setLoopLength (0);
    EXPECT_EQ (engine.loopCount, 0);
    // The loop took nothing from the deal, so the pattern begins with its very first event.
    EXPECT_EQ (engine.next (2, 0.0f, false), seedOneFirstPass[0]);
}

TEST (PatternEngine, switchingTheLoopOnWithThreeRecordedEventsPlaysThoseThreeAtOnce)
{
    Engine engine{1};
    for (int i = 0; i < 3; ++i)
        engine.record (recordedEvent (i));

    // A history shorter than the loop is not waited for once it holds events: the three present
    // become a loop of three, and draw 3 plays event 0 again.
    engine.setLoopLength (8);
    EXPECT_EQ (engine.loopCount, 3);
    for (int draw = 0; draw < 7; ++draw)
        EXPECT_EQ (engine.next (2, 0.0f, false), recordedEvent (draw % 3)) << "draw " << draw;
}

TEST (PatternEngine, switchingToTheLoopModeAlreadySetChangesNothing)
{
    Engine engine{1};
    for (int i = 0; i < 3; ++i)
        engine.record (recordedEvent (i));
    engine.setLoopLength (8);
    engine.next (2, 0.0f, false);

    // Setting the same length again must not rewind the loop, or the next draw would repeat event
    // 0.
    engine.setLoopLength (8);
    EXPECT_EQ (engine.loopCount, 3);
    EXPECT_EQ (engine.loopPosition, 1);
    EXPECT_EQ (engine.next (2, 0.0f, false), recordedEvent (1));

    Engine unlooped{1};
    unlooped.record (recordedEvent (0));
    // The loop is off from the start, so this is the same check for a length of 0: the recorded
    // event must not begin to play.
    unlooped.setLoopLength (0);
    EXPECT_EQ (unlooped.loopCount, 0);
    EXPECT_EQ (unlooped.next (2, 0.0f, false), seedOneFirstPass[0]);
}

TEST (PatternEngine, aReseedClearsHistoryAndLoopButKeepsTheLoopMode)
{
    Engine engine{1};
    engine.setLoopLength (8);
    for (int i = 0; i < 8; ++i)
        engine.record (recordedEvent (i));
    ASSERT_EQ (engine.loopCount, 8);

    // Clears the events but leaves loopLength at 8, so the engine draws from the pattern until
    // eight new events are recorded.
    engine.reseed (1);
    EXPECT_EQ (engine.historyCount, 0);
    EXPECT_EQ (engine.loopCount, 0);
    EXPECT_EQ (engine.loopLength, 8);
    EXPECT_EQ (engine.next (2, 0.0f, false), seedOneFirstPass[0]);

    // Numbered from 20, so that an event left over from before the reseed could not pass for a new
    // one.
    for (int i = 0; i < 8; ++i)
        engine.record (recordedEvent (20 + i));
    EXPECT_EQ (engine.loopCount, 8);
    EXPECT_EQ (engine.next (2, 0.0f, false), recordedEvent (20));
}
