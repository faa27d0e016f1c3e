// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>

/** The physical constants and laws the tank, the flights and the plate share. The world is chaotic:
    two copies of one of these that differed in the last digit would change every later note. */
namespace velm::physics
{

/** Thirty degrees in radians: the steepest tilt of the plate and of a throw at launch. */
inline constexpr double thirtyDegrees = 0.5235987756;
/** Sixty degrees in radians: the steepest impact angle, to which a material's tilt is scaled. */
inline constexpr double sixtyDegrees = 1.0471975512;
/** Radians in one degree. */
inline constexpr double radiansPerDegree = 0.0174532925199433;

/** Radius of a particle in the tank, or of a flight among flights, of a size class, in drawing
    units; sizes above 16 are as large as 16. */
inline double bodyRadius (std::int32_t size)
{
    return 2.0 + 0.15 * static_cast<double> (std::min (size, 16));
}

/** A body of mass m falls with fallFactor (m) times gravity: heavier bodies fall faster. */
inline double fallFactor (double mass)
{
    return 0.25 * mass + 0.5;
}

/** The gravity of a flight for a gravity setting: the setting, held to 0.05..8, times 9.81. */
inline double flightGravity (double gravitySetting)
{
    return std::clamp (gravitySetting, 0.05, 8.0) * 9.81;
}

/** The distance from the release point down to the plate for a drop height setting. */
inline double plateHeight (double dropHeightSetting)
{
    return std::clamp (dropHeightSetting, 0.25, 3.0);
}

/** Elasticity of a body carrying a note of a scale degree (held to 0..11): higher degrees are livelier. */
inline double degreeElasticity (int degree)
{
    return 0.35 + 0.05 * static_cast<double> (std::clamp (degree, 0, 11));
}

} // namespace velm::physics
