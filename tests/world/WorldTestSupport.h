// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Sounds.h"
#include "world/Engine.h"
#include "world/Settings.h"
#include "world/Xorshift.h"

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
/** The world's settings of one of the application's sounds, to change a field or two from. */
inline velm::Settings soundSettings (int sound)
{
    return soundAt (sound).world;
}

/** One step of the world's random streams, itself checked against published values. */
inline std::uint32_t nextState (std::uint32_t x)
{
    return velm::xorshift32 (x);
}

constexpr double sampleRate = 48000.0;
constexpr double samplePeriod = 1.0 / sampleRate;
constexpr int blockSize = 512;
} // namespace worldtest
