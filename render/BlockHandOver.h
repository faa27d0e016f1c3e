// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

/** A fixed set of blocks that go round between two threads, the caller's and a worker's: one side
    takes an empty block, fills it and passes it on full; the other takes it full, uses it and passes
    it back empty. Which side fills is the user's choice. Blocks stay in the order they were passed.
    A side waits only when no block is ready for it, so that neither pays for a wake-up per block
    and neither runs further ahead than the blocks allow.

    Once closed, takeEmpty() gives nothing and takeFull() gives what is still full, then nothing:
    a worker that uses full blocks finishes them, one that fills stops at once. */
template <typename Block>
class BlockHandOver
{
public:
    /** Every block starts empty. */
    explicit BlockHandOver (std::vector<Block> blocksToHandOver)
        : blocks (std::move (blocksToHandOver))
    {
        for (Block& block : blocks)
            empty.push_back (&block);
    }

    ~BlockHandOver() { stop(); }
    BlockHandOver (const BlockHandOver&) = delete;
    BlockHandOver& operator= (const BlockHandOver&) = delete;

    /** Runs work on the worker thread; work takes and passes blocks until a take gives nothing. */
    template <typename Work>
    void start (Work work)
    {
        worker = std::thread (std::move (work));
    }

    bool started() const { return worker.joinable(); }

    /** Closes the hand-over and waits for the worker to return. */
    void stop()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            closing = true;
            changed.notify_all();
        }
        if (worker.joinable())
            worker.join();
    }

    /** Waits for an empty block; nullptr once closed. */
    Block* takeEmpty() { return take (empty, false); }

    /** Waits for a full block; nullptr once closed with none left full. */
    Block* takeFull() { return take (full, true); }

    void passFull (Block* block) { pass (full, block); }

    void passEmpty (Block* block) { pass (empty, block); }

private:
    std::vector<Block> blocks;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Block*> full;
    std::deque<Block*> empty;
    bool closing = false;
    std::thread worker;

    Block* take (std::deque<Block*>& queue, bool drainsWhenClosed)
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this, &queue] { return !queue.empty() || closing; });
        if (closing && (!drainsWhenClosed || queue.empty()))
            return nullptr;
        Block* block = queue.front();
        queue.pop_front();
        return block;
    }

    void pass (std::deque<Block*>& queue, Block* block)
    {
        const std::lock_guard<std::mutex> guard (lock);
        queue.push_back (block);
        changed.notify_all();
    }
};
