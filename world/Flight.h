// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace velm
{

/** The moving part of an object between its release and its rest on the plate.

    y is the distance fallen below the release point (downward positive) and the plate lies at
    y = drop height; x is folded into -1..1 between walls, and h x vx is a speed in the units of vy.
*/
struct Flight
{
    /** Distance fallen below the release point. */
    double y = 0.0;
    /** Rate of change of y per second; positive while falling. */
    double vy = 0.0;
    /** Horizontal position, -1..1. */
    double x = 0.0;
    /** Rate of change of x per second. */
    double vx = 0.0;
    /** Weight class 1..64; the flight falls with (0.25 x mass + 0.5) x g. */
    std::int32_t mass = 1;
    /** True while the object flies; false once it lies on the plate. */
    bool airborne = false;

    /** Throws a flight that has reached the plate back into the air off a plate tilted by tilt
        radians, with the given coefficient of restitution and Coulomb friction. gravity and height
        are the settings' values, clamped here. Returns false, changing nothing, for every impact
        that would not lift the flight noticeably. */
    bool rebound (double restitution, double gravity, double height, double tilt, double friction);
};

/** A plate material; name and colour are for display only. */
struct PlateMaterial
{
    const char* name;
    /** Base coefficient of restitution. */
    double restitution;
    /** Coulomb friction coefficient of a rebound. */
    double friction;
    /** Largest effective tilt of the plate under an impact, in radians. */
    double tilt;
    /** Colour packed as 0xBBGGRR, red in the lowest byte. */
    std::uint32_t colour;
};

/** The five plate materials, indexed by Settings::material clamped to 0..4. */
inline constexpr std::array<PlateMaterial, 5> PLATE_MATERIALS{{
    {"STEEL", 0.88, 0.2, 0.14, 0xADA491u},
    {"WOOD", 0.4, 0.4, 0.28, 0x416F9Bu},
    {"PLASTIC", 0.7, 0.3, 0.22, 0xBCA369u},
    {"RUBBER", 0.97, 0.8, 0.2, 0x514E46u},
    {"CONCRETE", 0.6, 0.65, 0.35, 0x879196u},
}};

} // namespace velm
