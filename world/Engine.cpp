// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/Engine.h"

#include "world/Xorshift.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace velm
{
namespace
{
// Builds a pattern of notes and lengths from a seed, then hands out one event per call, either
// drawn from the cells or replayed from a frozen loop. Building shuffles a note pool and the
// lengths with a local random state; dealing, random picks and mutations then share rng, so adding
// or reordering a draw changes everything after it. Recorded events gather in the history, and
// once loopLength of them are there they are copied into the loop, which replaces drawing until
// the loop mode changes or the pattern is reseeded.
constexpr std::uint32_t goldenRatio = 0x9E3779B9u;

std::size_t index (int value)
{
    return static_cast<std::size_t> (value);
}

// The pattern engine's stream never sticks at 0: a zero state restarts from 1.
std::uint32_t guardedStep (std::uint32_t state)
{
    return xorshift32 (state == 0 ? 1u : state);
}

// Fisher-Yates from the top, so that the same stream always gives the same permutation.
template <std::size_t size>
void shuffle (std::array<std::int32_t, size>& values, int count, std::uint32_t& state)
{
    for (int m = count; m >= 2; --m)
    {
        state = guardedStep (state);
        // The range includes m - 1 itself, so an entry may stay where it is.
        const auto j = state % static_cast<std::uint32_t> (m);
        std::swap (values[index (m - 1)], values[j]);
    }
}
} // namespace

Engine::Engine (std::uint32_t initialSeed)
{
    reseed (initialSeed);
}

void Engine::reseed (std::uint32_t newSeed)
{
    seed = newSeed == 0 ? 1u : newSeed;
    auto state = seed;

    // Four octaves of a twelve-note scale fill all 48 entries; a longer scale or more octaves
    // would need a larger array.
    std::array<std::int32_t, 48> pool{};
    const int poolCount = poolSize();
    for (int i = 0; i < poolCount; ++i)
        pool[index (i)] = poolNote (i);
    shuffle (pool, poolCount, state);

    // Each length from 1 to 16 occurs once, so the cells of a fresh pattern all differ in length.
    std::array<std::int32_t, 16> lengths{};
    for (std::size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = static_cast<std::int32_t> (i + 1);
    shuffle (lengths, 16, state);

    for (int i = 0; i < stepCount; ++i)
        cells[index (i)] = {pool[index (i)], lengths[index (i)]};

    // loopLength is kept, so with a loop mode on, a new loop freezes after enough fresh
    // recordings.
    historyCount = 0;
    loopCount = 0;
    restart();
}

NoteEvent Engine::next (int lengthScale, float mutationChance, bool shouldRecord)
{
    // Replay ignores all three arguments and leaves rng untouched.
    if (loopPlaying())
    {
        const auto event = loop[index (loopPosition)];
        loopPosition = (loopPosition + 1) % loopCount;
        return event;
    }

    if (position >= stepCount)
    {
        deal();
        position = 0;
    }

    int cell = 0;
    // Only ordered dealing advances position; random picks may repeat a cell at once.
    if (ordered)
        cell = order[index (position++)];
    else
        cell = static_cast<int> (draw() % static_cast<std::uint32_t> (stepCount));

    // A chance of 0 takes no number from the stream, so switching mutation on shifts all later
    // draws.
    if (mutationChance > 0.0f)
    {
        // The low 24 bits fit a float exactly and give 0 up to just below 1, so a chance of 1
        // mutates every time; 0x800000 gives 0.5.
        const float chance = static_cast<float> (draw() & 0xFFFFFFu) / 16777216.0f;
        if (chance < mutationChance)
            mutate (cell);
    }

    // Read after the mutation, so the event carries the new note and length. The longest result is
    // 16 * 4 = 64.
    const int length = cells[index (cell)].length * std::clamp (lengthScale, 1, 4);
    const NoteEvent event{cells[index (cell)].note, length, cell, length};

    if (shouldRecord)
        record (event);

    return event;
}

void Engine::mutate (int cell)
{
    auto state = guardedStep (rng);

    const int poolCount = poolSize();
    if (poolCount >= 1)
    {
        auto candidate = static_cast<int> (state % static_cast<std::uint32_t> (poolCount));
        // Walks the pool from a random start, wrapping at its end, until a note is free. The
        // cell's own note counts as free, so it may be kept.
        for (int tries = 0; tries < poolCount; ++tries)
        {
            const auto note = poolNote (candidate);
            if (!noteHeldByOtherCell (note, cell))
            {
                cells[index (cell)].note = note;
                break;
            }
            candidate = (candidate + 1) % poolCount;
        }
    }

    state = guardedStep (state);
    if (stepCount > 1)
    {
        // The offset runs from 0 to stepCount - 2, so the partner is never the cell itself: with 8
        // cells, cell 6 and offset 3 give (6 + 1 + 3) % 8 = 2.
        const auto offset = static_cast<int> (state % static_cast<std::uint32_t> (stepCount - 1));
        const int partner = (cell + 1 + offset) % stepCount;
        std::swap (cells[index (cell)].length, cells[index (partner)].length);
    }
    else
    {
        cells[index (cell)].length = static_cast<std::int32_t> (state & 15u) + 1;
    }

    rng = state;
}

void Engine::restart()
{
    // rng must be set before the deal, which draws from it. A result of 0 is caught by
    // guardedStep.
    rng = seed ^ goldenRatio;
    deal();
    position = 0;
    loopPosition = 0;
}

void Engine::setLoopLength (int events)
{
    // An unchanged mode must leave a playing loop alone, since the settings may be applied
    // repeatedly.
    if (events == loopLength)
        return;

    loopLength = events;
    loopCount = 0;
    loopPosition = 0;

    // With fewer events recorded than asked for, the loop is shorter: 5 in the history and a mode
    // of 8 give a loop of 5.
    if (events != 0 && historyCount != 0)
        copyNewestHistoryIntoLoop (std::min (events, historyCount));
}

void Engine::record (const NoteEvent& event)
{
    if (loopPlaying())
        return;

    if (historyCount == 16)
    {
        // Drops the oldest event to make room, keeping the order oldest first.
        std::move (history.begin() + 1, history.end(), history.begin());
        historyCount = 15;
    }

    history[index (historyCount++)] = event;

    if (loopLength != 0 && historyCount >= loopLength)
        copyNewestHistoryIntoLoop (loopLength);
}

std::uint32_t Engine::draw()
{
    rng = guardedStep (rng);
    return rng;
}

int Engine::poolSize() const
{
    const int notesPerOctave = SCALE_SIZES[index (scale)];
    // Rounds up so that the pool has at least one entry per cell: 16 cells on a 7-note scale need
    // (16 + 6) / 7 = 3 octaves, or 21 entries.
    const int octavesNeeded = (stepCount + notesPerOctave - 1) / notesPerOctave;
    return notesPerOctave * std::max (octaves, octavesNeeded);
}

std::int32_t Engine::poolNote (int poolIndex) const
{
    const int notesPerOctave = SCALE_SIZES[index (scale)];
    return 48 + root + 12 * (poolIndex / notesPerOctave) +
           SCALES[index (scale)][index (poolIndex % notesPerOctave)];
}

bool Engine::noteHeldByOtherCell (std::int32_t note, int cell) const
{
    for (int other = 0; other < stepCount; ++other)
        if (other != cell && cells[index (other)].note == note)
            return true;
    return false;
}

void Engine::deal()
{
    // Starting from the identity makes the new order depend on rng alone, not on the previous
    // pass.
    for (int i = 0; i < stepCount; ++i)
        order[index (i)] = i;
    shuffle (order, stepCount, rng);
}

bool Engine::loopPlaying() const
{
    return loopLength != 0 && loopCount != 0;
}

void Engine::copyNewestHistoryIntoLoop (int events)
{
    // events must not exceed historyCount. With 12 recorded and 8 wanted, entries 4 to 11 are
    // copied.
    loopCount = events;
    for (int j = 0; j < events; ++j)
        loop[index (j)] = history[index (historyCount - events + j)];
    loopPosition = 0;
}

} // namespace velm
