// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace velm
{

/** One object's particle in the tank; drawing units, y grows downward. */
struct TankParticle
{
    /** Horizontal position. */
    double x = 180.0;
    /** Vertical position, downward. */
    double y = 80.0;
    /** Horizontal velocity, units per second. */
    double vx = 0.0;
    /** Vertical velocity, units per second. */
    double vy = 0.0;
    /** Size class, at least 1 for every particle that takes part; set by the world before each step. */
    std::int32_t size = 1;
};

/** A funnel-shaped tank in which idle objects hop about; a called object's particle sinks to the
    drain at the bottom, falls through a short chute and is handed back to the world. */
class Tank
{
public:
    Tank();

    /** Puts the particles back on their start grid with their start velocities; time 0, chute empty. */
    void reset();

    /** Advances particles 0..count-1 by dt seconds and returns the mask of those that left the
        chute. Particles in outside are neither moved nor touched; those in called head for the
        drain. gravity and stir are the settings' values, unclamped. */
    std::uint32_t stepMany (double dt, double gravity, int count, std::uint32_t outside, std::uint32_t called,
                            double stir);

    /** Keeps the particle inside the walls; with bouncy, the floor throws it back up. */
    static void contain (TankParticle& particle, bool bouncy);

    /** Particle i belongs to object i. */
    std::array<TankParticle, 16> particles;
    /** Seconds of tank time. */
    double time = 0.0;
    /** Bit i set while particle i falls through the chute. */
    std::uint32_t dropMask = 0;

private:
    void moveParticle (std::size_t i, double dt, double gravity, bool isCalled, double stir);
    void resolveContacts (std::size_t count, std::uint32_t skip, std::uint32_t called);
};

} // namespace velm
