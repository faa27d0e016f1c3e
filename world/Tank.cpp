// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/Tank.h"

#include "world/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velm
{
namespace
{
// Each step moves the free particles, separates overlapping pairs, then checks which called
// particles have reached the drain. A particle's bit in dropMask decides its path: while set, it
// follows the fixed chute motion and takes no part in contacts or wall tests. The bit is set at
// the end of one step, so the fall starts in the next, and it is cleared in the step that reports
// the release. Walls are half-planes, and contain enforces them after both movement and contacts.
struct Wall
{
    // The normal has length 1 and points into the tank, so nx * x + ny * y + c is the distance
    // from the wall, negative once a point is outside.
    double nx;
    double ny;
    double c;
};

// Length of the vector (23, 82), as 529 + 6724 = 7253; dividing by it makes the slope normals unit
// vectors. The slopes run from y = 89 at the side walls to y = 112 at x = 169 and 191, leaving a
// drain 22 wide.
const double slopeLength = std::sqrt (7253.0);

// Tested in this order; the last three form the funnel floor, which throws free particles up.
const std::array<Wall, 6> WALLS{{
    {1.0, 0.0, -87.0},
    {-1.0, 0.0, 273.0},
    {0.0, 1.0, -68.0},
    {23.0 / slopeLength, -82.0 / slopeLength, 5297.0 / slopeLength},
    {-23.0 / slopeLength, -82.0 / slopeLength, 13577.0 / slopeLength},
    {0.0, -1.0, 113.0},
}};
// Depends on the order of WALLS: inserting or moving a wall means adjusting this index.
constexpr std::size_t firstFloorWall = 3;

constexpr double centreX = 180.0;
constexpr double chuteSpeed = 75.0;
constexpr double chuteEnd = 117.0;

double radiusOf (std::int32_t size)
{
    return physics::bodyRadius (size);
}

/** A particle's weight; the tank divides by it, so a size below 1 weighs as 1. */
double weightOf (std::int32_t size)
{
    return static_cast<double> (std::max (size, 1));
}

std::uint32_t bitOf (std::size_t i)
{
    return 1u << i;
}
} // namespace

Tank::Tank()
{
    reset();
}

void Tank::reset()
{
    // Sizes are left as they are; only positions and velocities are reset.
    for (std::size_t i = 0; i < particles.size(); ++i)
    {
        auto& particle = particles[i];
        const auto speed = static_cast<double> (25 + 2 * i);
        // Two rows of eight.
        const auto column = i % 8;
        const auto row = i / 8;
        particle.x = 22.0 * static_cast<double> (column) + 100.0;
        particle.y = 12.0 * static_cast<double> (row) + 75.0;
        particle.vx = i % 2 == 0 ? -speed : speed;
        particle.vy = -20.0 - 8.0 * static_cast<double> (i % 4);
    }
    time = 0.0;
    dropMask = 0;
}

std::uint32_t Tank::stepMany (double dt, double gravity, int count, std::uint32_t outside,
                              std::uint32_t called, double stir)
{
    // Time advances even when no particle takes part, so the phases of sway and flow keep running.
    time += dt;
    if (count < 1)
        return 0;

    const auto n = static_cast<std::size_t> (std::min (count, 16));
    std::uint32_t released = 0;

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto bit = bitOf (i);
        if ((outside & bit) != 0)
            continue;

        auto& particle = particles[i];
        if ((dropMask & bit) != 0)
        {
            // Capping the fraction at 1 keeps a long step from carrying the particle past the
            // centre line.
            particle.x += std::min (30.0 * dt, 1.0) * (centreX - particle.x);
            particle.y += chuteSpeed * dt;
            // The whole body must have passed the chute's end. From here the particle is not
            // contained in this step, but a later step that treats it as free would push it back
            // above the floor.
            if (particle.y >= chuteEnd + radiusOf (particle.size))
            {
                dropMask &= ~bit;
                released |= bit;
            }
            continue;
        }

        moveParticle (i, dt, gravity, (called & bit) != 0, stir);
    }

    // Separating one pair can push a particle into another, so the pass is repeated; particles in
    // the chute or just released are skipped, or contain would lift them out.
    for (int pass = 0; pass < 3; ++pass)
        resolveContacts (n, dropMask | outside | released, called);

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto bit = bitOf (i);
        if ((called & bit) == 0 || (released & bit) != 0)
            continue;

        const auto& particle = particles[i];
        // The drain's half-width is 11, so the body must fit entirely between the slope ends
        // before it may drop.
        if (std::abs (particle.x - centreX) < 11.0 - radiusOf (particle.size) && particle.y > 104.0)
            dropMask |= bit;
    }

    return released;
}

void Tank::moveParticle (std::size_t i, double dt, double gravity, bool isCalled, double stir)
{
    auto& particle = particles[i];
    const double m = weightOf (particle.size);
    const double rootWeight = std::sqrt (m);
    const auto phase = static_cast<double> (i);

    particle.vy += dt * gravity * 100.0 * physics::fallFactor (m);
    particle.vx += dt * 35.0 * std::sin (2.3 * phase + 3.1 * time) / rootWeight;

    if (stir > 0.0 && !isCalled)
    {
        // Above y = 84 the flow runs right, below it left; right of the centre it runs down.
        const double tx = 18.0 * std::sin (0.8 * phase + 2.7 * time) + 130.0 * (particle.y - 84.0) / (-18.0);
        const double ty = 8.0 * std::sin (1.3 * phase + 1.9 * time) + 45.0 * (particle.x - centreX) / 88.0;
        // Heavier particles follow the flow more slowly: size 4 gets half the blend of size 1. The
        // cap at 1 prevents overshooting the target velocity.
        const double blend = std::min (12.0 * dt * std::min (stir, 1.0) / rootWeight, 1.0);
        particle.vx += blend * (tx - particle.vx);
        particle.vy += blend * (ty - particle.vy);
    }
    else if (isCalled)
    {
        const double f = std::min (15.0 * dt, 1.0);
        // The pull towards the centre is proportional up to a limit: 10 units away asks for 90
        // units per second, and beyond about 13.3 units it stays at 120.
        particle.vx += f * (std::clamp (9.0 * (centreX - particle.x), -120.0, 120.0) - particle.vx);
        particle.vy += f * (chuteSpeed - particle.vy);
    }

    particle.vx = std::clamp (particle.vx, -180.0, 180.0);
    particle.vy = std::clamp (particle.vy, -220.0, 220.0);
    particle.x += particle.vx * dt;
    particle.y += particle.vy * dt;

    // A called particle gets no upward throw, which would keep it from settling into the drain.
    contain (particle, !isCalled);
}

void Tank::resolveContacts (std::size_t count, std::uint32_t skip, std::uint32_t called)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if ((skip & bitOf (i)) != 0)
            continue;

        for (std::size_t j = i + 1; j < count; ++j)
        {
            if ((skip & bitOf (j)) != 0)
                continue;

            auto& a = particles[i];
            auto& b = particles[j];
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double dist = std::sqrt (dx * dx + dy * dy);
            const double reach = radiusOf (a.size) + radiusOf (b.size);
            if (dist >= reach)
                continue;

            // Coinciding centres give no direction, so the pair is parted along x instead of
            // dividing by zero.
            const bool apart = dist > 1e-8;
            const double nx = apart ? dx / dist : 1.0;
            const double ny = apart ? dy / dist : 0.0;

            // Called particles weigh nothing, so the others cannot push them off their way to the drain.
            double wa = (called & bitOf (i)) != 0 ? 0.0 : 1.0 / weightOf (a.size);
            double wb = (called & bitOf (j)) != 0 ? 0.0 : 1.0 / weightOf (b.size);
            // These are inverse weights, 0 meaning immovable. Two called particles would make the
            // sum 0 and the divisions below invalid, so they share the push equally.
            if (wa + wb == 0.0)
            {
                wa = 1.0;
                wb = 1.0;
            }
            const double w = wa + wb;

            // The extra 0.001 leaves a small gap. Sizes 1 and 3 have inverse weights 1 and 1/3, so
            // the lighter one takes three quarters of the push.
            const double p = reach - dist + 0.001;
            a.x -= nx * p * wa / w;
            a.y -= ny * p * wa / w;
            b.x += nx * p * wb / w;
            b.y += ny * p * wb / w;

            const double v = (b.vx - a.vx) * nx + (b.vy - a.vy) * ny;
            // Only approaching pairs get an impulse; they part at 0.8 of their closing speed, for
            // example 10 becomes 8.
            if (v < 0.0)
            {
                const double impulse = -1.8 * v / w;
                a.vx -= wa * impulse * nx;
                a.vy -= wa * impulse * ny;
                b.vx += wb * impulse * nx;
                b.vy += wb * impulse * ny;
            }
        }
    }

    // The pushes above may have moved particles through a wall. No throw is given here, as
    // moveParticle has already applied it.
    for (std::size_t i = 0; i < count; ++i)
        if ((skip & bitOf (i)) == 0)
            contain (particles[i], false);
}

void Tank::contain (TankParticle& particle, bool bouncy)
{
    const double r = radiusOf (particle.size);

    for (std::size_t w = 0; w < WALLS.size(); ++w)
    {
        const auto& wall = WALLS[w];
        const double dist = wall.nx * particle.x + wall.ny * particle.y + wall.c;
        if (dist >= r)
            continue;

        particle.x += (r - dist) * wall.nx;
        particle.y += (r - dist) * wall.ny;

        // A negative value means moving into the wall; subtracting 1.8 times it turns -50 into 40.
        const double vn = particle.vx * wall.nx + particle.vy * wall.ny;
        if (vn < 0.0)
        {
            particle.vx += (-1.8 * vn) * wall.nx;
            particle.vy += (-1.8 * vn) * wall.ny;
        }

        if (w >= firstFloorWall && bouncy)
        {
            const double throwSpeed = 55.0 / std::sqrt (weightOf (particle.size));
            const double vnAfter = particle.vx * wall.nx + particle.vy * wall.ny;
            // Raises the speed away from the floor to a minimum, so even a resting particle hops:
            // size 1 leaves at 55 or more, size 4 at 27.5 or more.
            if (vnAfter < throwSpeed)
            {
                particle.vx += (throwSpeed - vnAfter) * wall.nx;
                particle.vy += (throwSpeed - vnAfter) * wall.ny;
            }
        }
    }
}

} // namespace velm
