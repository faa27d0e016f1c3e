// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "world/Scales.h"

#include <array>
#include <cstdint>

namespace velm
{

/** One drawn note. The neutral event (note 48, length 1, step 0, size 1) fills empty slots. */
struct NoteEvent
{
    /** Note number in semitones. */
    std::int32_t note = 48;
    /** Length in pattern steps: the cell's length times the draw's length scale. */
    std::int32_t length = 1;
    /** Index of the cell that produced the event, and of the object that carries it. */
    std::int32_t step = 0;
    /** Size of the carrying object; always equal to length. */
    std::int32_t size = 1;
};

/** The seeded pattern engine: a pattern of up to 16 cells dealt in shuffled passes (or drawn at
    random), mutated now and then, and frozen into a repeating loop on request.

    Everything follows from one seed through one xorshift32 stream, so equal parameters and seed
    always give the same pattern and the same draws. The pattern parameters stepCount, root, scale
    and octaves are written by the owner, already clamped, followed by a reseed.
*/
class Engine
{
public:
    /** One cell of the pattern. */
    struct Cell
    {
        /** Note number in semitones; the pool starts at 48 plus the root. */
        std::int32_t note = 48;
        /** Length in pattern units, 1..16. */
        std::int32_t length = 1;
    };

    explicit Engine (std::uint32_t initialSeed);

    /** Builds a new pattern from the seed and the pattern parameters, clears history and loop, and
        restarts the deal. A seed of 0 counts as 1. */
    void reseed (std::uint32_t newSeed);

    /** The next event. lengthScale (clamped to 1..4) multiplies the cell's length; mutationChance is
        the chance that the chosen cell mutates before it is read; shouldRecord records the event. */
    NoteEvent next (int lengthScale, float mutationChance, bool shouldRecord);

    /** Gives the cell a note no other cell holds and swaps its length with another cell's. */
    void mutate (int cell);

    /** Starts the deal again from the seed; history, loop and cells are kept. */
    void restart();

    /** Loop mode: 0 (off), 8 or 16 events. Switching a loop on freezes what was just recorded. */
    void setLoopLength (int events);

    /** Appends an event to the history and freezes the loop once enough are recorded; does nothing
        while a loop plays. */
    void record (const NoteEvent& event);

    /** The pattern; cells at and beyond stepCount are kept but never read. */
    std::array<Cell, 16> cells;
    /** The first stepCount entries: the permutation of cells dealt in the current pass. */
    std::array<std::int32_t, 16> order{};
    /** Recorded events, oldest first. */
    std::array<NoteEvent, 16> history;
    /** The frozen loop. */
    std::array<NoteEvent, 16> loop;
    /** Cells in use, 1..16. */
    std::int32_t stepCount = 8;
    /** Transposition in semitones, 0..11. */
    std::int32_t root = 0;
    /** Row of SCALES, 0..5. */
    std::int32_t scale = 2;
    /** Least number of octaves the note pool spans, 1..4. */
    std::int32_t octaves = 2;
    /** Next index into order. */
    std::int32_t position = 0;
    /** Valid entries in history, 0..16. */
    std::int32_t historyCount = 0;
    /** Events in the frozen loop; 0 while no loop plays. */
    std::int32_t loopCount = 0;
    /** Index of the next loop event to replay. */
    std::int32_t loopPosition = 0;
    /** Loop mode: 0, 8 or 16 events. */
    std::int32_t loopLength = 0;
    /** The pattern's seed, never 0 once set. */
    std::uint32_t seed = 1;
    /** xorshift32 state of the deal, the random picks and the mutations. */
    std::uint32_t rng = 1;
    /** Deal the cells through order; otherwise every draw picks a cell at random. */
    bool ordered = true;

private:
    std::uint32_t draw();
    int poolSize() const;
    std::int32_t poolNote (int index) const;
    bool noteHeldByOtherCell (std::int32_t note, int cell) const;
    void deal();
    bool loopPlaying() const;
    void copyNewestHistoryIntoLoop (int events);
};

} // namespace velm
