// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/Collisions.h"
#include "world/Flight.h"
#include "world/Physics.h"
#include "world/Runtime.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using velm::Flight;
using Voice = velm::Runtime::Voice;
using Voices = std::array<Voice, 16>;

namespace
{
// Checks how one flight rebounds from the plate and how voices in mid-air push each other apart.
// Each test builds a state by hand, makes a single call that edits it in place, and reads the
// fields back. Here y grows downward from the release line at 0 to the plate at 1, so a negative
// vy means rising. The collision expectations are worked out in drawing units, 40 to one unit of
// x, and divided back at the end.
Flight fallingFlight (double vy, double vx, int mass)
{
    Flight flight;
    flight.y = 1.0;
    flight.vy = vy;
    flight.x = 0.3;
    flight.vx = vx;
    flight.mass = mass;
    flight.airborne = false;
    return flight;
}

// Compares the six fields exactly, without tolerance, so that even a change of rounding size
// counts as a change.
bool identical (const Flight& a, const Flight& b)
{
    return a.y == b.y && a.vy == b.vy && a.x == b.x && a.vx == b.vx && a.mass == b.mass &&
           a.airborne == b.airborne;
}

// Puts a voice at rest in mid-air. It zeroes both speeds, so a test that needs a moving voice must
// set vx or vy after this call. The size goes into the event, where the collision tests expect
// both the radius and the weight to come from.
void fly (Voice& voice, double x, double y, int size)
{
    voice.state = Voice::inFlight;
    voice.airborne = true;
    voice.x = x;
    voice.y = y;
    voice.vx = 0.0;
    voice.vy = 0.0;
    voice.event = {60, size, 0, size};
    voice.bounces = 0;
}

double radiusOf (int size)
{
    return velm::physics::bodyRadius (size);
}
} // namespace

TEST (Rebound, onALevelPlateTheFlightRisesWithTheRestitutionTimesItsFallSpeed)
{
    struct Row
    {
        double restitution;
        double vy;
        int mass;
        double height;
        double expectedY;
    };
    const Row rows[] = {
        {0.3, 2.0, 10, 1.0, 1.0}, {0.9, 2.0, 1, 1.0, 1.0},  {1.0, 4.0, 1, 1.0, 1.0},
        {0.9, 4.0, 10, 5.0, 3.0}, {0.5, 4.0, 2, 0.1, 0.25}, // the height is clamped to 0.25..3
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "e " << row.restitution << ", vy " << row.vy << ", mass "
                                         << row.mass << ", height " << row.height);
        auto flight = fallingFlight (row.vy, 0.0, row.mass);
        // An ASSERT, because the fields say nothing about a rebound once the impact has been
        // refused.
        ASSERT_TRUE (flight.rebound (row.restitution, 0.8, row.height, 0.0, 0.5));
        // With restitution 0.9 and a fall speed of 4 the flight leaves at -3.6. Mass has no part
        // in it.
        EXPECT_DOUBLE_EQ (flight.vy, -row.restitution * row.vy);
        EXPECT_EQ (flight.vx, 0.0);
        // The flight is set to the clamped height of the plate, whatever y it had before: a height
        // of 5 gives 3 and one of 0.1 gives 0.25.
        EXPECT_EQ (flight.y, row.expectedY);
        EXPECT_TRUE (flight.airborne);
        EXPECT_EQ (flight.x, 0.3);
        EXPECT_EQ (flight.mass, row.mass);
    }
}

TEST (Rebound, impactsThatWouldNotLiftTheFlightNoticeablyAreRefusedWithoutChange)
{
    struct Row
    {
        const char* reason;
        double restitution;
        double vy;
        double vx;
        int mass;
        double gravity;
        double tilt;
    };
    // The last row has a normal speed, though a small one: with the tilt in radians, cos 0.5 - 1.5
    // x sin 0.5 is about 0.16. The bounce takes 1.5 x 0.16 x cos 0.5, about 0.21, from vy, which
    // leaves the flight still moving down at about 0.79.
    const Row rows[] = {
        {"restitution 0", 0.0, 4.0, 0.0, 1, 0.8, 0.0},
        {"negative restitution", -0.5, 4.0, 0.0, 1, 0.8, 0.0},
        {"moving up", 0.9, -3.0, 0.0, 1, 0.8, 0.0},
        {"sliding along the plate", 0.9, 0.0, 1.0, 1, 0.8, 0.0},
        {"apex below 0.001", 1.0, 0.1, 0.0, 1, 0.8, 0.0},
        {"flight time below 0.02 s", 1.0, 5.0, 0.0, 64, 8.0, 0.0},
        {"thrown downward by a steep plate", 0.5, 1.0, 1.5, 1, 0.8, 0.5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.reason);
        auto flight = fallingFlight (row.vy, row.vx, row.mass);
        // Taken before the call, since rebound works on the flight itself and a refusal must leave
        // no half-made change behind.
        const auto before = flight;
        EXPECT_FALSE (flight.rebound (row.restitution, row.gravity, 1.0, row.tilt, 0.0));
        EXPECT_TRUE (identical (flight, before));
    }
}

TEST (Rebound, frictionSlowsTheSlidingButNeverReversesIt)
{
    struct Row
    {
        double vx;
        double friction;
    };
    // Friction 100 would give an impulse of 100 x 1.8 x 5 = 900 against a speed of 2, so it has to
    // stop at zero. A negative friction acts as none.
    for (const auto row : {Row{2.0, 100.0}, Row{-2.0, 100.0}, Row{2.0, 0.1}, Row{-2.0, 0.1}, Row{2.0, -1.0}})
    {
        SCOPED_TRACE (testing::Message() << "vx " << row.vx << ", friction " << row.friction);
        auto flight = fallingFlight (5.0, row.vx, 1);
        ASSERT_TRUE (flight.rebound (0.8, 0.8, 1.0, 0.0, row.friction));

        // The impulse of friction is friction x (1 + e) x the normal speed, 0.1 x 1.8 x 5 for the small one.
        if (row.friction >= 100.0)
        {
            EXPECT_EQ (flight.vx, 0.0);
        }
        else if (row.friction > 0.0)
        {
            // Friction acts against the direction of sliding, so 2 becomes 1.1 and -2 becomes
            // -1.1.
            EXPECT_DOUBLE_EQ (flight.vx, row.vx - std::copysign (0.9, row.vx));
        }
        else
        {
            EXPECT_EQ (flight.vx, row.vx);
        }
    }
}

TEST (CollideFlights, coincidentFlightsArePushedApartAlongXInverseToTheirSize)
{
    struct Row
    {
        int size0;
        int size1;
    };
    // The radius stops growing at size 16 but the weight does not: size 30 has the radius of size
    // 16 and still moves by only 1/30 of the push.
    for (const auto row : {Row{2, 2}, Row{1, 4}, Row{16, 8}, Row{30, 1}})
    {
        SCOPED_TRACE (testing::Message() << "sizes " << row.size0 << " and " << row.size1);
        Voices voices;
        fly (voices[0], 0.2, 0.5, row.size0);
        fly (voices[1], 0.2, 0.5, row.size1);

        velm::collideFlights (voices, 2, 0, 2, 1.0, false);

        const double w0 = 1.0 / row.size0;
        const double w1 = 1.0 / row.size1;
        // Shares the overlap by inverse size. For sizes 1 and 4 the radii add up to 4.75 and the
        // weights to 1.25, so the push is 3.8: the first moves 3.8 units left, the second 0.95
        // right.
        const double push = (radiusOf (row.size0) + radiusOf (row.size1)) / (w0 + w1);
        EXPECT_NEAR (voices[0].x, 0.2 - push * w0 / 40.0, 1e-9);
        EXPECT_NEAR (voices[1].x, 0.2 + push * w1 / 40.0, 1e-9);
        for (const auto& voice : {voices[0], voices[1]})
        {
            // Coincident centres give no direction of their own, so the whole push goes along x,
            // and two flights at rest gain no speed from it.
            EXPECT_NEAR (voice.y, 0.5, 1e-12);
            EXPECT_EQ (voice.vx, 0.0);
            EXPECT_EQ (voice.vy, 0.0);
            EXPECT_TRUE (voice.airborne);
        }
    }
}

TEST (CollideFlights, aFlightPushedPastASideWallComesBackWithItsSpeedReversed)
{
    for (const double side : {1.0, -1.0})
    {
        SCOPED_TRACE (testing::Message() << "wall at " << side);
        Voices voices;
        fly (voices[0], 0.99 * side, 0.5, 1);
        fly (voices[1], 1.0 * side, 0.5, 1);
        // Equal speeds leave the collision nothing to exchange, so the reversal checked below can
        // only come from the wall.
        voices[0].vx = 0.5 * side;
        voices[1].vx = 0.5 * side;

        velm::collideFlights (voices, 2, 0, 2, 1.0, false);

        // Overlap 4.3 - 0.4 drawing units, shared equally.
        EXPECT_EQ (voices[1].x, side);
        EXPECT_DOUBLE_EQ (voices[1].vx, -0.5 * side);
        // The first flight gives way from 39.6 to 37.65 units. The second would reach 41.95 and is
        // held at the wall, 40.
        EXPECT_NEAR (voices[0].x, (39.6 - 1.95) / 40.0 * side, 1e-12);
        EXPECT_DOUBLE_EQ (voices[0].vx, 0.5 * side);
    }
}

TEST (CollideFlights, aFlightPushedOntoThePlateLandsAndOnePushedAboveTheReleaseLineBouncesDown)
{
    Voices voices;
    fly (voices[0], 0.0, 0.95, 1);
    fly (voices[1], 0.0, 0.9, 1);
    velm::collideFlights (voices, 2, 0, 2, 1.0, false);
    // The lower flight is pushed beyond 1, so it is held at the plate and stops being airborne,
    // while the upper one flies on.
    EXPECT_EQ (voices[0].y, 1.0);
    EXPECT_FALSE (voices[0].airborne);
    EXPECT_TRUE (voices[1].airborne);
    EXPECT_LT (voices[1].y, 0.9);

    fly (voices[0], 0.0, 0.02, 1);
    fly (voices[1], 0.0, 0.08, 1);
    // The upper flight already moves away from the lower one, so its new speed comes from the
    // release line alone, which returns 0.6 of it.
    voices[0].vy = -1.0;
    velm::collideFlights (voices, 2, 0, 2, 1.0, false);
    EXPECT_EQ (voices[0].y, 0.0);
    EXPECT_NEAR (voices[0].vy, 0.6, 1e-12);
    EXPECT_TRUE (voices[0].airborne);
}

TEST (CollideFlights, flightsThatAreNotAirborneOrNotInFlightAreNeitherMovedNorObstacles)
{
    struct Row
    {
        const char* kind;
        int state;
        bool airborne;
        int count;
    };
    const Row rows[] = {
        {"lying on the plate", Voice::inFlight, false, 2},
        {"landed", Voice::landed, true, 2},
        {"called", Voice::called, true, 2},
        {"in the tank", Voice::inTank, true, 2},
        {"beyond the count", Voice::inFlight, true, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.kind);
        Voices voices;
        fly (voices[0], 0.25, 0.5, 2);
        voices[0].vy = 1.5;
        fly (voices[1], 0.25, 0.5, 2);
        voices[1].state = row.state;
        voices[1].airborne = row.airborne;
        // Copies just the flight part of the voice, which is what identical compares.
        const Flight other = voices[1];

        velm::collideFlights (voices, row.count, 0, 2, 1.0, false);

        EXPECT_TRUE (identical (voices[1], other));
        // Both voices share one point, so if the second counted as an obstacle the first would
        // have been pushed along x.
        EXPECT_EQ (voices[0].x, 0.25);
        EXPECT_NEAR (voices[0].y, 0.5, 1e-12);
        EXPECT_EQ (voices[0].vx, 0.0);
        EXPECT_NEAR (voices[0].vy, 1.5, 1e-12);
    }

    Voices voices;
    fly (voices[0], 0.25, 0.5, 2);
    fly (voices[1], 0.25, 0.5, 2);
    // With a count of 0 even two coincident airborne voices stay where they are.
    velm::collideFlights (voices, 0, 0, 2, 1.0, false);
    EXPECT_EQ (voices[0].x, 0.25);
    EXPECT_EQ (voices[1].x, 0.25);
}
