// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/Physics.h"
#include "world/Tank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using velm::Tank;
using velm::TankParticle;

namespace
{
// Checks the motion of the tank's particles: walls, mutual pushes, the flow, and the way of a
// called particle through the drain and down the chute. The cases place particles by hand, step
// the tank and compare positions and velocities, or hand one particle straight to the wall
// routine. After the particle count, a step takes a mask of particles outside the tank, a mask of
// called ones and the stir; bit i stands for particle i. It returns the mask of particles released
// in that step, while the drop mask remembers between steps which ones are in the chute.
constexpr double tankPeriod = 1.0 / 240.0;

// Exact comparison on purpose: it shows that a particle was not touched at all, not merely moved
// by a tiny amount. A NaN in any coordinate makes the result false, even against itself.
bool identical (const TankParticle& a, const TankParticle& b)
{
    return a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy && a.size == b.size;
}

double radiusOf (int size)
{
    return velm::physics::bodyRadius (size);
}

// Also clears the velocity, so a test that wants a moving particle must set its speed after this
// call.
void place (TankParticle& particle, double x, double y, int size)
{
    particle.x = x;
    particle.y = y;
    particle.vx = 0.0;
    particle.vy = 0.0;
    particle.size = size;
}
} // namespace

TEST (Tank, aResetPutsTheParticlesOnTheirStartGridWithTheirStartVelocities)
{
    Tank tank;
    for (auto& particle : tank.particles)
        particle.size = 5;
    // Particles 0 and 1 are called during these steps, so positions, time and possibly the drop
    // mask differ from the start before the reset.
    for (int i = 0; i < 100; ++i)
        tank.stepMany (tankPeriod, 0.8, 16, 0, 0b11, 0.08);

    tank.reset();

    struct Row
    {
        std::size_t particle;
        double x, y, vx, vy;
    };
    for (const auto row : {Row{0, 100.0, 75.0, -25.0, -20.0}, Row{15, 254.0, 87.0, 55.0, -44.0}})
    {
        SCOPED_TRACE (testing::Message() << "particle " << row.particle);
        const auto& particle = tank.particles[row.particle];
        EXPECT_EQ (particle.x, row.x);
        EXPECT_EQ (particle.y, row.y);
        EXPECT_EQ (particle.vx, row.vx);
        EXPECT_EQ (particle.vy, row.vy);
        // The size is not part of the start state, so the value set above must survive the reset.
        EXPECT_EQ (particle.size, 5);
    }
    EXPECT_EQ (tank.time, 0.0);
    EXPECT_EQ (tank.dropMask, 0u);
}

TEST (Tank, aStepOfNoParticlesOnlyAdvancesTime)
{
    Tank tank;
    const auto before = tank.particles;

    // 0.25 has an exact binary form, which is why the time can be compared for equality.
    EXPECT_EQ (tank.stepMany (0.25, 0.8, 0, 0, 0, 0.08), 0u);
    EXPECT_EQ (tank.time, 0.25);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE (identical (tank.particles[i], before[i])) << "particle " << i;
}

TEST (Tank, outsideParticlesAreNeitherMovedNorUsedAsObstacles)
{
    Tank tank;
    place (tank.particles[0], 150.0, 90.0, 2);
    place (tank.particles[1], 151.0, 90.0, 4);
    tank.particles[1].vx = 12.0;
    const auto outsider = tank.particles[1];
    const auto neighbour = tank.particles[0];

    // With dt 0 nothing moves by itself, so any change would come from the overlap.
    tank.stepMany (0.0, 0.8, 2, 0b10, 0, 0.08);
    EXPECT_TRUE (identical (tank.particles[0], neighbour));
    EXPECT_TRUE (identical (tank.particles[1], outsider));

    // Two seconds of real steps. With its speed of 12 the outside particle would travel 24 units
    // if it were moved, and the called particle 3 adds traffic around it.
    for (int i = 0; i < 480; ++i)
        tank.stepMany (tankPeriod, 0.8, 8, 0b10, 0b1000, 0.08);
    EXPECT_TRUE (identical (tank.particles[1], outsider));
}

TEST (Tank, aParticleInTheChuteFallsStraightToItsEndAndIsReleasedThere)
{
    struct Row
    {
        int size;
        int stepsToRelease;
    };
    // From y = 110 at 75 units per second (0.3125 per step) to the chute's end at 117 + radius.
    for (const auto row : {Row{1, 30}, Row{16, 37}, Row{40, 37}})
    {
        SCOPED_TRACE (testing::Message() << "size " << row.size);
        Tank tank;
        place (tank.particles[0], 170.0, 110.0, row.size);
        tank.particles[0].vx = 13.0;
        tank.particles[0].vy = -7.0;
        // Sets the chute state directly, so the particle falls from the first step without having
        // to find the drain.
        tank.dropMask = 0b1;

        for (int step = 1; step < row.stepsToRelease; ++step)
        {
            ASSERT_EQ (tank.stepMany (tankPeriod, 0.8, 1, 0, 0b1, 0.08), 0u) << "step " << step;
            ASSERT_NEAR (tank.particles[0].y, 110.0 + 0.3125 * step, 1e-9);
        }
        EXPECT_EQ (tank.stepMany (tankPeriod, 0.8, 1, 0, 0b1, 0.08), 0b1u);
        EXPECT_EQ (tank.dropMask, 0u);
        EXPECT_GE (tank.particles[0].y, 117.0 + radiusOf (row.size));
        // Each step closes 30/240, one eighth, of the distance to the centre at 180. From 170 the
        // particle goes to 171.25, then to about 172.34.
        EXPECT_NEAR (tank.particles[0].x,
                     180.0 - 10.0 * std::pow (1.0 - 30.0 * tankPeriod, row.stepsToRelease), 1e-9);
        // The fall in the chute has its own fixed speed, so the stored velocity is neither used up
        // nor changed.
        EXPECT_EQ (tank.particles[0].vx, 13.0);
        EXPECT_EQ (tank.particles[0].vy, -7.0);
    }
}

TEST (Tank, aCalledParticleFindsTheDrainAmongHoppingNeighbours)
{
    Tank tank;
    for (auto& particle : tank.particles)
        particle.size = 2;
    const std::uint32_t called = 0b100;
    const double r = radiusOf (2);

    int step = 0;
    std::uint32_t released = 0;
    bool enteredChute = false;
    double lastChuteY = 0.0;
    for (; step < 240 * 20 && released == 0; ++step)
    {
        // Must be read before the step, because the step itself may set the bit on entry or clear
        // it on release.
        const bool wasInChute = (tank.dropMask & called) != 0;
        released = tank.stepMany (tankPeriod, 0.8, 8, 0, called, 0.08);
        const auto& particle = tank.particles[2];

        if (!wasInChute && (tank.dropMask & called) != 0)
        {
            enteredChute = true;
            // On entry the whole body has to fit: the chute reaches 11 units to each side of x =
            // 180, less the radius.
            EXPECT_LT (std::abs (particle.x - 180.0), 11.0 - r);
            EXPECT_GT (particle.y, 104.0);
        }
        if (wasInChute)
        {
            EXPECT_NEAR (particle.y - lastChuteY, 75.0 * tankPeriod, 1e-9);
        }
        // Kept on every step, also before the entry, so that the first full step in the chute
        // already has a height to compare with.
        lastChuteY = particle.y;
    }

    EXPECT_TRUE (enteredChute);
    EXPECT_EQ (released, called) << "not released after " << step << " steps";
    EXPECT_GE (tank.particles[2].y, 117.0 + r);
}

TEST (Tank, theFloorThrowsAFreeParticleUpAtEveryContact)
{
    struct Row
    {
        int size;
        double x, y;
        double nx, ny; // the inward normal of the wall touched last
        // Set only where no second wall is touched, since a further contact would change the
        // rebound speed and the exact check below would not hold.
        bool onlyThisWall;
    };
    // The flat floor between the slopes is narrow: larger particles resting on it touch a slope too.
    const double slope = std::sqrt (7253.0);
    const Row rows[] = {
        {1, 180.0, 112.0, 0.0, -1.0, true},
        {3, 180.0, 112.0, 0.0, -1.0, true},
        {9, 175.0, 111.5, 0.0, -1.0, false},
        {16, 180.0, 112.0, 0.0, -1.0, false},
        {25, 180.0, 112.0, 0.0, -1.0, false},
        {1, 128.0, 100.5, 23.0 / slope, -82.0 / slope, true},
        {4, 232.0, 100.5, -23.0 / slope, -82.0 / slope, true},
    };

    for (const auto& row : rows)
    {
        for (const double fallSpeed : {0.0, 30.0, 200.0})
        {
            SCOPED_TRACE (testing::Message() << "size " << row.size << " at (" << row.x << ", " << row.y
                                             << "), falling at " << fallSpeed);
            TankParticle particle;
            place (particle, row.x, row.y, row.size);
            particle.vy = fallSpeed;
            Tank::contain (particle, true);

            const double normalSpeed = particle.vx * row.nx + particle.vy * row.ny;
            // The least speed away from the floor falls with size: 55 for size 1, 27.5 for size 4,
            // 11 for size 25. A size 1 particle arriving at 30 would bounce back with only 24, so
            // it has to be lifted to 55.
            EXPECT_GE (normalSpeed, 55.0 / std::sqrt (row.size) - 1e-12);
            EXPECT_LT (particle.vy, 0.0);

            if (row.onlyThisWall)
            {
                TankParticle unthrown;
                place (unthrown, row.x, row.y, row.size);
                unthrown.vy = fallSpeed;
                Tank::contain (unthrown, false);
                // Without the throw only the reflection is left. Falling at 200 gives 160 on the
                // flat floor and about 154 on a slope, where just part of the fall points into the
                // wall.
                EXPECT_NEAR (unthrown.vx * row.nx + unthrown.vy * row.ny, 0.8 * fallSpeed * -row.ny, 1e-9);
            }
        }
    }
}

TEST (Tank, theWallsKeepAParticleInsideAndReflectItWithFourFifthsOfItsSpeed)
{
    struct Row
    {
        const char* wall;
        double x, y, vx, vy;
        double expectedX, expectedY, expectedVx, expectedVy;
    };
    const double r = radiusOf (1);
    const Row rows[] = {
        {"left", 84.0, 80.0, -50.0, 3.0, 87.0 + r, 80.0, 40.0, 3.0},
        {"right", 275.0, 80.0, 50.0, 3.0, 273.0 - r, 80.0, -40.0, 3.0},
        {"top", 150.0, 60.0, 3.0, -50.0, 150.0, 68.0 + r, 3.0, 40.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.wall);
        TankParticle particle;
        place (particle, row.x, row.y, 1);
        particle.vx = row.vx;
        particle.vy = row.vy;
        // The throw is switched on, yet the speed after contact is 40 and not 55: side walls and
        // top only reflect. The component along the wall stays at 3.
        Tank::contain (particle, true);
        EXPECT_DOUBLE_EQ (particle.x, row.expectedX);
        EXPECT_DOUBLE_EQ (particle.y, row.expectedY);
        EXPECT_DOUBLE_EQ (particle.vx, row.expectedVx);
        EXPECT_DOUBLE_EQ (particle.vy, row.expectedVy);
    }
}

TEST (Tank, freeParticlesOfSizesOneAndThreeMoveApartThreeToOne)
{
    Tank tank;
    place (tank.particles[0], 150.0, 90.0, 1);
    place (tank.particles[1], 153.0, 90.5, 3);
    const auto small = tank.particles[0];
    const auto large = tank.particles[1];

    // With no time passing, the overlap is the only thing that can move the particles. The lighter
    // one takes three quarters of the push and the heavier one a quarter.
    tank.stepMany (0.0, 0.0, 2, 0, 0, 0.0);

    const double smallMove = std::hypot (tank.particles[0].x - small.x, tank.particles[0].y - small.y);
    const double largeMove = std::hypot (tank.particles[1].x - large.x, tank.particles[1].y - large.y);
    ASSERT_GT (largeMove, 0.0);
    EXPECT_NEAR (smallMove / largeMove, 3.0, 1e-9);
    EXPECT_LT (tank.particles[0].x, small.x);
    EXPECT_GT (tank.particles[1].x, large.x);
    EXPECT_GE (
        std::hypot (tank.particles[1].x - tank.particles[0].x, tank.particles[1].y - tank.particles[0].y),
        radiusOf (1) + radiusOf (3));
}

TEST (Tank, aCalledParticleCannotBePushedOffItsWay)
{
    Tank tank;
    place (tank.particles[0], 150.0, 90.0, 1);
    place (tank.particles[1], 152.0, 90.0, 8);
    const auto calledBefore = tank.particles[0];

    tank.stepMany (0.0, 0.0, 2, 0, 0b1, 0.0);

    // A called particle does not yield even to a neighbour eight times its size, so the neighbour
    // has to take the whole push.
    EXPECT_TRUE (identical (tank.particles[0], calledBefore));
    EXPECT_GE (tank.particles[1].x - tank.particles[0].x, radiusOf (1) + radiusOf (8));
}

TEST (Tank, aStirOfZeroOrBelowMeansNoFlow)
{
    Tank still;
    Tank negative;
    Tank stirred;
    for (int i = 0; i < 480; ++i)
    {
        still.stepMany (tankPeriod, 0.8, 8, 0, 0, 0.0);
        negative.stepMany (tankPeriod, 0.8, 8, 0, 0, -1.0);
        // The control run: if the flow never did anything, the comparison of the other two tanks
        // would pass without meaning.
        stirred.stepMany (tankPeriod, 0.8, 8, 0, 0, 0.5);
    }

    bool flowChangedSomething = false;
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_TRUE (identical (still.particles[i], negative.particles[i])) << "particle " << i;
        flowChangedSomething = flowChangedSomething || !identical (still.particles[i], stirred.particles[i]);
    }
    EXPECT_TRUE (flowChangedSomething);
}

TEST (Tank, aParticleOfSizeZeroOrBelowWeighsAsSizeOneSoNothingBecomesNaN)
{
    // Used as it is, a size of 0 would divide by zero and a negative one would give NaN from the
    // square root in the throw speed.
    for (const int size : {0, -1, -1000})
    {
        SCOPED_TRACE (testing::Message() << "size " << size);
        Tank odd;
        // Touching a neighbour, whose push is shared out by weight.
        place (odd.particles[0], 150.0, 90.0, size);
        place (odd.particles[1], 151.0, 90.5, 3);
        // On the floor, where a free particle is thrown up with a speed that falls with its size.
        place (odd.particles[2], 180.0, 112.0, size);

        // One second of steps gives a bad value time to spread to the other particles through
        // their pushes.
        for (int i = 0; i < 240; ++i)
            odd.stepMany (tankPeriod, 0.8, 3, 0, 0, 0.08);

        for (std::size_t i = 0; i < 3; ++i)
        {
            const auto& particle = odd.particles[i];
            EXPECT_TRUE (std::isfinite (particle.x) && std::isfinite (particle.y) &&
                         std::isfinite (particle.vx) && std::isfinite (particle.vy))
                << "particle " << i;
        }
    }
}
