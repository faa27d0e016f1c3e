// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace velm
{

/** One step of Marsaglia's xorshift32 (shifts 13, 17, 5). A state of 0 stays 0. */
inline std::uint32_t xorshift32 (std::uint32_t state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace velm
