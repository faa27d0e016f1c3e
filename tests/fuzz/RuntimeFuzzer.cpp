// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the generative world with arbitrary settings records, block by block, and stops at the
// first broken invariant.
//
// Input, little-endian: a uint32 that picks the sample rate (1000 + value % 767001 Hz), then any
// number of block records of 73 bytes each: the eight int32 fields of velm::Settings in record
// order, one byte each for ordered and slowBounces (bit 0), the nine float32 fields in record order,
// a uint16 block length (1 + value % 4096 samples) and a uint8 repeat count (1 + value). The upper
// bits of the two flag bytes choose the clock: bit 1 of the first runs the release rhythm on an
// external clock, and the second's bits 1..7 space its ticks 1 to 128 samples apart. Every block is
// configured afresh, as the session engine does, and a trailing partial record is ignored. At most
// 16384 steps are taken per input: at the lowest rates that is 16 s of the world, long enough for
// objects to land and sound, and an input still runs in a fraction of a second.
//
// The settings are taken as they come, out-of-range integers included, with two exceptions. tempo
// and dropHeight must be positive, as the world requires, so they are made so. And every float is
// made finite: the world only clamps, a clamp passes a NaN through, and an infinite gate would ask
// for a note of infinite length.

#include "Invariant.h"
#include "world/Runtime.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

constexpr long long stepBudget = 1 << 14;
constexpr int longestBlock = 4096;
constexpr double shortestNote = 0.002;
constexpr int lowestNote = 48;
constexpr int highestNote = 106;

class ByteReader
{
public:
    ByteReader (const std::uint8_t* bytes, std::size_t size)
        : next (bytes)
        , left (size)
    {
    }

    template <typename Value>
    bool read (Value& value)
    {
        if (left < sizeof (Value))
            return false;
        std::memcpy (&value, next, sizeof (Value));
        next += sizeof (Value);
        left -= sizeof (Value);
        return true;
    }

private:
    const std::uint8_t* next;
    std::size_t left;
};

float finite (float value)
{
    return std::isfinite (value) ? value : 0.0f;
}

float positive (float value, float fallback)
{
    const float magnitude = std::fabs (value);
    return std::isfinite (magnitude) && magnitude > 0.0f ? magnitude : fallback;
}

struct Block
{
    velm::Settings settings;
    int samples = 1;
    int repeats = 1;
    bool externalClock = false;
    int tickSpacing = 1;
};

bool readBlock (ByteReader& reader, Block& block)
{
    std::int32_t integers[8];
    std::uint8_t flags[2];
    float floats[9];
    std::uint16_t length = 0;
    std::uint8_t repeats = 0;
    if (!reader.read (integers) || !reader.read (flags) || !reader.read (floats) || !reader.read (length) ||
        !reader.read (repeats))
        return false;

    auto& s = block.settings;
    s.stepCount = integers[0];
    s.root = integers[1];
    s.scale = integers[2];
    s.octaves = integers[3];
    s.lengthShift = integers[4];
    s.loopMode = integers[5];
    s.stepShift = integers[6];
    s.material = integers[7];
    s.ordered = (flags[0] & 1u) != 0;
    s.slowBounces = (flags[1] & 1u) != 0;
    s.tempo = positive (floats[0], 36.0f);
    s.gate = finite (floats[1]);
    s.mutationChance = finite (floats[2]);
    s.gravity = finite (floats[3]);
    s.dropHeight = positive (floats[4], 1.0f);
    s.density = finite (floats[5]);
    s.bounce = finite (floats[6]);
    s.stir = finite (floats[7]);
    s.launch = finite (floats[8]);
    block.externalClock = (flags[0] & 2u) != 0;
    block.tickSpacing = 1 + (flags[1] >> 1);
    block.samples = 1 + length % longestBlock;
    block.repeats = 1 + repeats;
    return true;
}

bool isFinite (const velm::Flight& flight)
{
    return std::isfinite (flight.x) && std::isfinite (flight.y) && std::isfinite (flight.vx) &&
           std::isfinite (flight.vy);
}

bool isFinite (const velm::TankParticle& particle)
{
    return std::isfinite (particle.x) && std::isfinite (particle.y) && std::isfinite (particle.vx) &&
           std::isfinite (particle.vy);
}

void checkWorld (const velm::Runtime& world, bool emitted, bool anyNoteYet)
{
    require (world.queueCount >= 0 && world.queueCount <= 16, "queueCount within 0..16");
    require (world.queueHead >= 0 && world.queueHead <= 15, "queueHead within 0..15");

    std::uint32_t landed = 0;
    for (std::size_t i = 0; i < world.voices.size(); ++i)
    {
        const auto& voice = world.voices[i];
        require (voice.state >= velm::Runtime::Voice::inTank && voice.state <= velm::Runtime::Voice::landed,
                 "every voice state within 0..3");
        require (isFinite (voice), "every flight finite");
        require (isFinite (world.tank.particles[i]), "every tank particle finite");
        if (voice.state == velm::Runtime::Voice::landed)
            landed |= 1u << i;
    }

    std::uint32_t queued = 0;
    for (std::int32_t k = 0; k < world.queueCount; ++k)
    {
        const auto entry = world.landingQueue[static_cast<std::size_t> ((world.queueHead + k) % 16)];
        require (entry >= 0 && entry <= 15, "landing queue entries name objects 0..15");
        require ((queued & (1u << entry)) == 0, "no object queued twice");
        queued |= 1u << entry;
    }
    require (queued == landed, "an object is in the landing queue exactly when it has landed");

    require (!std::isnan (world.lastSeconds), "lastSeconds is a number");
    if (anyNoteYet)
        require (std::isfinite (world.lastSeconds) && world.lastSeconds >= shortestNote,
                 "a sounded note lasts a finite time of at least 2 ms");
    else
        require (world.lastSeconds == 0.0, "lastSeconds stays 0 until a note sounds");
    if (emitted)
        require (world.lastNote >= lowestNote && world.lastNote <= highestNote, "notes within 48..106");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    ByteReader reader (data, size);
    std::uint32_t rateChoice = 0;
    if (!reader.read (rateChoice))
        return 0;
    const double dt = 1.0 / (1000.0 + static_cast<double> (rateChoice % 767001u));

    velm::Runtime world;
    bool anyNoteYet = false;
    long long stepsLeft = stepBudget;
    Block block;

    while (stepsLeft > 0 && readBlock (reader, block))
    {
        for (int repeat = 0; repeat < block.repeats && stepsLeft > 0; ++repeat)
        {
            if (world.configure (block.settings))
                anyNoteYet = false;
            checkWorld (world, false, anyNoteYet);

            for (int i = 0; i < block.samples && stepsLeft > 0; ++i, --stepsLeft)
            {
                const bool tick = block.externalClock && i % block.tickSpacing == 0;
                const bool emitted = world.step (dt, block.settings, block.externalClock, tick);
                anyNoteYet = anyNoteYet || emitted;
                checkWorld (world, emitted, anyNoteYet);
            }
        }
    }
    return 0;
}
