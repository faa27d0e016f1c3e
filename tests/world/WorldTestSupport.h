#pragma once

#include "world/Engine.h"
#include "world/Settings.h"

#include <cstdint>
#include <ostream>

namespace velm
{
inline bool operator== (const NoteEvent& a, const NoteEvent& b)
{
    return a.note == b.note && a.length == b.length && a.step == b.step && a.size == b.size;
}

inline void PrintTo (const NoteEvent& e, std::ostream* os)
{
    *os << "(note " << e.note << ", length " << e.length << ", step " << e.step << ", size " << e.size << ")";
}
} // namespace velm

namespace worldtest
{
/** The record the session engine builds for a sound, field by field, written out here so that the
    tests do not depend on the defaults of velm::Settings. */
inline velm::Settings soundSettings (int root)
{
    velm::Settings s;
    s.stepCount = 8;
    s.root = root;
    s.scale = 2;
    s.octaves = 1;
    s.lengthShift = 1;
    s.loopMode = 0;
    s.stepShift = 1;
    s.material = 0;
    s.ordered = true;
    s.slowBounces = false;
    s.tempo = 36.0f;
    s.gate = 0.95f;
    s.mutationChance = 0.02f;
    s.gravity = 0.8f;
    s.dropHeight = 1.0f;
    s.density = 0.0f;
    s.bounce = 0.0f;
    s.stir = 0.08f;
    s.launch = 0.0f;
    return s;
}

/** An independent xorshift32 step (13, 17, 5), for predicting the world's random streams. */
inline std::uint32_t nextState (std::uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

constexpr double sampleRate = 48000.0;
constexpr double samplePeriod = 1.0 / sampleRate;
constexpr int blockSize = 512;
} // namespace worldtest
