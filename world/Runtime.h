// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "world/Engine.h"
#include "world/Flight.h"
#include "world/ReleaseClock.h"
#include "world/Settings.h"
#include "world/Tank.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace velm
{

/** The generative world: decides when a note sounds, which one and for how long.

    Every pattern cell owns an object that hops about the tank while idle. On the release clock's
    rhythm the pattern engine deals an event; its object sinks through the drain, falls onto the
    plate, and its landing sounds the note. Audio thread only: nothing here allocates or locks.
*/
class Runtime
{
public:
    /** One object of the world: its flight and the note event it carries. */
    struct Voice : Flight
    {
        enum State : std::int32_t
        {
            inTank = 0,
            called = 1,
            inFlight = 2,
            landed = 3
        };

        /** The note event the object carries. */
        NoteEvent event;
        /** Seconds per pattern step when the event was loaded. */
        double stepSeconds = 0.125;
        /** One of State. */
        std::int32_t state = inTank;
        /** Rebounds since the object was launched. */
        std::int32_t bounces = 0;
    };

    Runtime();

    /** Restarts the world for a new session without changing its configuration; the three random
        streams start again from the same values. */
    void reset();

    /** Adopts a settings record. Returns true when the pattern had to be rebuilt, in which case the
        world has also been reset. */
    bool configure (const Settings& settings);

    /** Advances the world by dt seconds. Returns true when a note was emitted, described by lastNote
        and lastSeconds. With externalClock the release rhythm advances only on clockTick, one
        sixteenth note per tick. */
    bool step (double dt, const Settings& settings, bool externalClock, bool clockTick);

    /** The pattern engine, seed 1. */
    Engine patternEngine{1};
    /** The tank, one particle per object. */
    Tank tank;
    /** Chooses the gaps between releases. */
    ReleaseClock releaseClock;
    /** Object i belongs to pattern cell i and tank particle i. */
    std::array<Voice, 16> voices;
    /** Ring of objects that have landed and wait to sound. */
    std::array<std::int32_t, 16> landingQueue{};
    /** Position of the oldest entry of landingQueue, 0..15. */
    std::int32_t queueHead = 0;
    /** Entries in landingQueue, 0..16. */
    std::int32_t queueCount = 0;
    /** Note number of the last emitted note. */
    std::int32_t lastNote = 48;
    /** Seconds gathered toward the next tank step. */
    double tankClock = 0.0;
    /** Pattern steps left until the next release. */
    double releaseCountdown = 0.0;
    /** Seconds until another note may be emitted. */
    double emitCooldown = 0.0;
    /** Duration in seconds of the last emitted note, at least 0.002 once a note has sounded. */
    double lastSeconds = 0.0;
    /** An event drawn from the pattern engine waits for its object. */
    bool hasPending = false;
    /** The waiting event. */
    NoteEvent pending;
    /** The density seen by the previous step. */
    float lastDensity = 0.0f;
    /** xorshift32 state of the impact angles, stepped without a zero guard. */
    std::uint32_t angleRng = 1;

private:
    void release (const Settings& settings, double stepSeconds, bool externalClock);
    void stepTank (const Settings& settings);
    void launch (std::size_t index, const Settings& settings);
    std::uint32_t voicesInFlight() const;
    void moveFlights (double dt, const Settings& settings, std::uint32_t inFlight);
    void queueLandings (std::uint32_t inFlight);
    void emitLanding (const Settings& settings);
    void returnToTank (std::size_t index);
};

} // namespace velm
