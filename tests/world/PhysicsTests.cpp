// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/Physics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace physics = velm::physics;

// Checks the shared constants and the small formulas for size, weight, gravity, plate height and
// elasticity, each at values inside its range and beyond its ends.
TEST (Physics, theAnglesAreThirtyAndSixtyDegreesAndOneDegree)
{
    const double pi = std::acos (-1.0);
    EXPECT_NEAR (physics::thirtyDegrees, pi / 6.0, 1.0e-10);
    EXPECT_NEAR (physics::sixtyDegrees, pi / 3.0, 1.0e-10);
    EXPECT_NEAR (physics::radiansPerDegree, pi / 180.0, 1.0e-15);
}

// The radius is 2 + 0.15 x size, with the size held at 16: size 4 gives 2.6, while 17 and 1000
// both give 4.4.
TEST (Physics, bodiesGrowWithTheirSizeUpToSixteen)
{
    struct Row
    {
        int size;
        double radius;
    };
    for (const auto row :
         {Row{0, 2.0}, Row{1, 2.15}, Row{4, 2.6}, Row{16, 4.4}, Row{17, 4.4}, Row{1000, 4.4}})
    {
        SCOPED_TRACE (testing::Message() << "size " << row.size);
        EXPECT_NEAR (physics::bodyRadius (row.size), row.radius, 1.0e-12);
    }
}

// The fall factor fits 0.5 + mass / 4, so a mass of 64 gives 16.5. Gravity is held to 0.05 to 8
// before it is multiplied by 9.81, and the plate height to 0.25 to 3.
TEST (Physics, heavierBodiesFallFasterAndTheSettingsAreHeldToTheirRanges)
{
    EXPECT_DOUBLE_EQ (physics::fallFactor (1.0), 0.75);
    EXPECT_DOUBLE_EQ (physics::fallFactor (2.0), 1.0);
    EXPECT_DOUBLE_EQ (physics::fallFactor (64.0), 16.5);

    EXPECT_DOUBLE_EQ (physics::flightGravity (1.0), 9.81);
    EXPECT_DOUBLE_EQ (physics::flightGravity (0.0), 0.05 * 9.81);
    EXPECT_DOUBLE_EQ (physics::flightGravity (20.0), 8.0 * 9.81);

    EXPECT_DOUBLE_EQ (physics::plateHeight (1.0), 1.0);
    EXPECT_DOUBLE_EQ (physics::plateHeight (0.0), 0.25);
    EXPECT_DOUBLE_EQ (physics::plateHeight (9.0), 3.0);
}

// Each degree adds 0.05 to 0.35, and degrees outside 0 to 11 count as the nearest end.
TEST (Physics, higherScaleDegreesAreLivelierFrom0Point35To0Point9)
{
    EXPECT_DOUBLE_EQ (physics::degreeElasticity (0), 0.35);
    EXPECT_DOUBLE_EQ (physics::degreeElasticity (5), 0.6);
    EXPECT_DOUBLE_EQ (physics::degreeElasticity (11), 0.9);
    EXPECT_DOUBLE_EQ (physics::degreeElasticity (-3), 0.35);
    EXPECT_DOUBLE_EQ (physics::degreeElasticity (40), 0.9);
}
