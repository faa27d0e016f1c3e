// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/Flight.h"

#include "world/Physics.h"

#include <algorithm>
#include <cmath>

namespace velm
{
namespace
{
// Turns an impact on the tilted plate into a new upward flight, by splitting the velocity into
// parts along and across the plate, damping each and turning them back.
constexpr double largestTilt = physics::thirtyDegrees;
constexpr double smallestApex = 0.001;
constexpr double shortestFlightTime = 0.02;
} // namespace

bool Flight::rebound (double restitution, double gravity, double height, double tilt, double friction)
{
    const double e = std::clamp (restitution, 0.0, 1.0);
    if (e == 0.0)
        return false;

    const double h = physics::plateHeight (height);
    const double fallAcceleration =
        physics::flightGravity (gravity) * physics::fallFactor (static_cast<double> (mass));

    const double theta = std::clamp (tilt, -largestTilt, largestTilt);
    const double s = std::sin (theta);
    const double c = std::cos (theta);

    // Brings vx to the units of vy before the two are mixed; the division by h at the end undoes
    // it.
    const double u = h * vx;
    const double vn = s * u - c * vy;
    const double vt = c * u + s * vy;
    // A negative vn means moving into the plate. On a level plate vn is -vy, so vy = 10 with e =
    // 0.5 leaves at -5.
    if (vn >= 0.0)
        return false;

    // Friction slows the sliding but never reverses it.
    const double slowdown =
        std::copysign (std::min (std::max (friction, 0.0) * (1.0 + e) * (-vn), std::abs (vt)), vt);
    const double vtAfter = vt - slowdown;
    const double vnAfter = -e * vn;

    const double newVy = s * vtAfter - c * vnAfter;
    if (newVy >= 0.0)
        return false;
    // Rejects hops too low or too brief, before any field is written.
    if (newVy * newVy / (2.0 * fallAcceleration) < smallestApex ||
        -2.0 * newVy / fallAcceleration < shortestFlightTime)
        return false;

    y = h;
    vy = newVy;
    vx = (c * vtAfter + s * vnAfter) / h;
    airborne = true;
    return true;
}

} // namespace velm
