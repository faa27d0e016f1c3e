// SPDX-License-Identifier: GPL-3.0-or-later
#include "BlockHandOver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{

constexpr int blockCount = 3;
constexpr int rounds = 20000;

/** A block that knows whether a side holds it, so that two sides holding it at once are caught. */
struct Block
{
    std::vector<int> numbers = std::vector<int> (64);
    std::atomic<bool> held{false};
};

void hold (Block& block)
{
    EXPECT_FALSE (block.held.exchange (true)) << "a block taken while the other side holds it";
}

void letGo (Block& block)
{
    block.held = false;
}

/** Writes the round's number all through the block: a reader that sees a mix read it too early. */
void fill (Block& block, int round)
{
    hold (block);
    std::fill (block.numbers.begin(), block.numbers.end(), round);
    letGo (block);
}

/** The round a block was filled in, or -1 for a mix of rounds. */
int roundIn (Block& block)
{
    hold (block);
    const int round = block.numbers.front();
    const bool whole =
        std::all_of (block.numbers.begin(), block.numbers.end(), [round] (int n) { return n == round; });
    letGo (block);
    return whole ? round : -1;
}

std::vector<int> everyRound()
{
    std::vector<int> numbers (rounds);
    for (int round = 0; round < rounds; ++round)
        numbers[static_cast<std::size_t> (round)] = round;
    return numbers;
}

} // namespace

TEST (BlockHandOver, blocksTheCallerFillsReachTheWorkerOnceEachAndInOrder)
{
    std::vector<int> used;
    BlockHandOver<Block> handOver{std::vector<Block> (blockCount)};
    handOver.start (
        [&]
        {
            while (Block* block = handOver.takeFull())
            {
                used.push_back (roundIn (*block));
                handOver.passEmpty (block);
            }
        });

    for (int round = 0; round < rounds; ++round)
    {
        Block* block = handOver.takeEmpty();
        ASSERT_NE (block, nullptr);
        fill (*block, round);
        handOver.passFull (block);
    }
    // What was passed before the close is still used.
    handOver.stop();
    EXPECT_EQ (used, everyRound());
}

TEST (BlockHandOver, blocksTheWorkerFillsReachTheCallerInOrderAndNeverMoreThanTheBlocksAhead)
{
    std::atomic<int> filled{0};
    BlockHandOver<Block> handOver{std::vector<Block> (blockCount)};
    handOver.start (
        [&]
        {
            for (int round = 0; Block* block = handOver.takeEmpty(); ++round)
            {
                fill (*block, round);
                ++filled;
                handOver.passFull (block);
            }
        });

    std::vector<int> used;
    Block* current = nullptr;
    for (int taken = 0; taken < rounds; ++taken)
    {
        if (current != nullptr)
            handOver.passEmpty (current);
        current = handOver.takeFull();
        ASSERT_NE (current, nullptr);
        used.push_back (roundIn (*current));
        EXPECT_LE (filled.load(), taken + blockCount);
    }
    // The worker, waiting for room or about to fill more, stops at the close.
    handOver.stop();
    EXPECT_EQ (used, everyRound());
    EXPECT_LE (filled.load(), rounds + blockCount - 1);
}

TEST (BlockHandOver, onceClosedOnlyWhatIsStillFullIsGiven)
{
    BlockHandOver<Block> handOver{std::vector<Block> (blockCount)};
    Block* first = handOver.takeEmpty();
    Block* second = handOver.takeEmpty();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (second, first);
    handOver.passFull (first);
    handOver.passFull (second);
    handOver.stop();

    EXPECT_EQ (handOver.takeEmpty(), nullptr) << "a block left to fill after the close";
    EXPECT_EQ (handOver.takeFull(), first);
    EXPECT_EQ (handOver.takeFull(), second);
    EXPECT_EQ (handOver.takeFull(), nullptr);
}
