// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace velm
{

/** The parameters of the generative world, rebuilt by the session engine for every audio block.

    Values outside the documented ranges are accepted; each is clamped where it is read. The
    defaults are the values every sound of the application shares, with root 0.
*/
struct Settings
{
    /** Pattern cells in use, which is also the number of objects in the world; 1..16. */
    std::int32_t stepCount = 8;
    /** Transposition in semitones, 0..11; also subtracted from a note to find its pitch class. */
    std::int32_t root = 0;
    /** Row of SCALES, 0..5. */
    std::int32_t scale = 2;
    /** Least octave span of the pattern's note pool, 1..4. */
    std::int32_t octaves = 1;
    /** Note lengths are scaled by 1 << lengthShift (shift count modulo 32). */
    std::int32_t lengthShift = 1;
    /** 0: no loop; 1: loop the last 8 events; any other value: loop the last 16. */
    std::int32_t loopMode = 0;
    /** One pattern step lasts 2^stepShift sixteenth notes; 0..4. */
    std::int32_t stepShift = 1;
    /** Row of PLATE_MATERIALS, 0..4. */
    std::int32_t material = 0;
    /** Deal the cells through a shuffled order instead of drawing them at random. */
    bool ordered = true;
    /** Objects that have rebounded at least once move at a quarter of real time. */
    bool slowBounces = false;
    /** Beats per minute; a sixteenth note lasts 15 / tempo seconds. Must be positive. */
    float tempo = 36.0f;
    /** Fraction of an event's nominal duration that the emitted note lasts. */
    float gate = 0.95f;
    /** Chance per draw that the drawn cell is mutated, 0..1. */
    float mutationChance = 0.02f;
    /** Gravity factor: flights fall with gravity x 9.81 (clamped to 0.05..8), the tank's particles with x
     * 100. */
    float gravity = 0.8f;
    /** Distance from the release point down to the plate, 0.25..3 where clamped; must be positive. */
    float dropHeight = 1.0f;
    /** Release density, 0..1; 0 releases an object every 4 pattern steps. */
    float density = 0.0f;
    /** Factor on the plate's restitution, 0..1; 0 means objects never rebound. */
    float bounce = 0.0f;
    /** Strength of the circulating flow in the tank, capped at 1; none at 0 or below. */
    float stir = 0.08f;
    /** Direction and strength of the throw at launch, -1..1; 0 drops the object from rest. */
    float launch = 0.0f;
};

} // namespace velm
