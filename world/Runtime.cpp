// SPDX-License-Identifier: GPL-3.0-or-later
#include "world/Runtime.h"

#include "world/Collisions.h"
#include "world/Physics.h"
#include "world/Xorshift.h"

#include <algorithm>
#include <cmath>

namespace velm
{
namespace
{
// Advances the world in small time steps and emits at most one note per step. A release calls an
// object, the tank lets it out, it falls as a flight, and its landing waits in a ring until it may
// sound; then it either rebounds into flight or returns to the tank. Voice::state records where
// each object is and decides which stage handles it. Cell count, root and scale come from the
// pattern engine as configure left them, while the other settings are read from the record passed
// to step, so configure must run first when settings change.
constexpr double tankPeriod = 1.0 / 240.0;
constexpr double emissionSpacing = 0.002;
constexpr double shortestNote = 0.002;
constexpr std::int32_t reboundLimit = 127;

std::size_t index (int value)
{
    return static_cast<std::size_t> (value);
}

std::uint32_t bitOf (std::size_t i)
{
    return 1u << i;
}

// The mask must not be 0, for which the builtin's result is undefined; the callers loop only while
// bits remain.
std::size_t lowestBit (std::uint32_t mask)
{
    return static_cast<std::size_t> (__builtin_ctz (mask));
}

double fallGravity (const Settings& settings)
{
    return physics::flightGravity (static_cast<double> (settings.gravity));
}

double plateHeight (const Settings& settings)
{
    return physics::plateHeight (static_cast<double> (settings.dropHeight));
}

double fallFactor (std::int32_t mass)
{
    return physics::fallFactor (static_cast<double> (mass));
}

std::int32_t scaledLength (std::int32_t length, std::int32_t lengthShift)
{
    // Shifting as unsigned and masking the count to 0..31 keeps any shift setting defined. A
    // length of 3 shifted by 2 gives 12.
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (length)
                                      << (static_cast<std::uint32_t> (lengthShift) & 31u));
}
} // namespace

Runtime::Runtime()
{
    reset();
}

void Runtime::reset()
{
    patternEngine.restart();

    // Clearing the lowest bit makes the base even; both constants below are odd, so neither stream
    // starts at 0, where an unguarded xorshift would stay. Seeds 2 and 3 therefore share these two
    // streams.
    const std::uint32_t base = patternEngine.seed & ~1u;
    releaseClock.rng = base ^ 0x6C8E9CF5u;
    releaseClock.burstLeft = 0;
    tank.reset();
    angleRng = base ^ 0xB5297A4Du;

    for (auto& voice : voices)
    {
        voice.airborne = false;
        voice.y = 0.0;
        voice.vy = 0.0;
        voice.x = 0.0;
        voice.vx = 0.0;
        voice.state = Voice::inTank;
        voice.bounces = 0;
    }

    queueHead = 0;
    queueCount = 0;
    tankClock = 0.0;
    releaseCountdown = 0.0;
    emitCooldown = 0.0;
    lastSeconds = 0.0;
    hasPending = false;
}

bool Runtime::configure (const Settings& settings)
{
    // Clamping comes before the comparison, so a setting held out of range, such as 20 cells,
    // rebuilds the pattern once and not on every call.
    const auto cellCount = std::clamp (settings.stepCount, 1, 16);
    const auto root = std::clamp (settings.root, 0, 11);
    const auto scale = std::clamp (settings.scale, 0, 5);
    const auto octaves = std::clamp (settings.octaves, 1, 4);

    const bool patternChanged = cellCount != patternEngine.stepCount || root != patternEngine.root ||
                                scale != patternEngine.scale || octaves != patternEngine.octaves;
    if (patternChanged)
    {
        patternEngine.stepCount = cellCount;
        patternEngine.root = root;
        patternEngine.scale = scale;
        patternEngine.octaves = octaves;
        // The seed stays the same, so returning to earlier parameters brings back the pattern they
        // gave, without its later mutations.
        patternEngine.reseed (patternEngine.seed);
    }

    patternEngine.ordered = settings.ordered;

    const int loopLength = settings.loopMode == 0 ? 0 : (settings.loopMode == 1 ? 8 : 16);
    // An event held for a busy object belongs to the old loop mode.
    if (loopLength != patternEngine.loopLength)
        hasPending = false;
    patternEngine.setLoopLength (loopLength);

    // Objects beyond a smaller cell count would no longer be visited by the loops over stepCount,
    // so all go back to the tank.
    if (patternChanged)
        reset();

    return patternChanged;
}

bool Runtime::step (double dt, const Settings& settings, bool externalClock, bool clockTick)
{
    const int shift = std::clamp (settings.stepShift, 0, 4);
    const auto sixteenthsPerStep = static_cast<double> (1 << shift);
    // A sixteenth lasts 15 / tempo seconds: at tempo 120 that is 0.125 s, and a shift of 2 makes
    // the step 0.5 s.
    const double stepSeconds = (15.0 / static_cast<double> (settings.tempo)) * sixteenthsPerStep;

    // When the density drops to 0, a long pause drawn earlier must not delay the steady rhythm: 12
    // steps left become 4.
    if (settings.density == 0.0f && lastDensity > 0.0f)
    {
        releaseClock.burstLeft = 0;
        releaseCountdown = std::min (releaseCountdown, 4.0);
    }
    lastDensity = settings.density;

    // The internal clock counts down in fractions of a step, the external one only on ticks; with
    // a shift of 2 each tick takes off a quarter step.
    if (!externalClock)
        releaseCountdown -= dt / stepSeconds;
    else if (clockTick)
        releaseCountdown -= 1.0 / sixteenthsPerStep;

    if ((clockTick || !externalClock) && releaseCountdown <= 0.0)
        release (settings, stepSeconds, externalClock);

    tankClock += dt;
    // At most one tank step runs per call, and the time left over stays in tankClock.
    if (tankClock >= tankPeriod)
    {
        tankClock -= tankPeriod;
        stepTank (settings);
    }

    // Most of the time no object is in flight, and then there is nothing to move, collide or land.
    const auto inFlight = voicesInFlight();
    // The mask is taken after the tank step, so an object launched there already moves in this
    // call. Landings are queued last, once movement and collisions are settled.
    if (inFlight != 0)
    {
        moveFlights (dt, settings, inFlight);
        collideFlights (voices, patternEngine.stepCount, patternEngine.root, patternEngine.scale,
                        static_cast<double> (settings.dropHeight), settings.slowBounces);
        queueLandings (inFlight);
    }

    // Objects that land together sound one after another, since each emission starts a new
    // cooldown and the rest wait in the ring.
    const double cooldown = emitCooldown - dt;
    emitCooldown = cooldown > 0.0 ? cooldown : 0.0;
    if (queueCount == 0 || cooldown > 0.0)
        return false;

    emitLanding (settings);
    return true;
}

void Runtime::release (const Settings& settings, double stepSeconds, bool externalClock)
{
    if (!hasPending)
    {
        const auto lengthScale = scaledLength (1, settings.lengthShift);
        // Not recorded here: emitLanding records the event when it sounds.
        pending = patternEngine.next (lengthScale, settings.mutationChance, false);
        hasPending = true;
    }

    // A busy object keeps its event pending; it is offered again at the next release.
    auto& voice = voices[index (pending.step)];
    if (voice.state == Voice::inTank)
    {
        voice.event = pending;
        voice.stepSeconds = stepSeconds;
        voice.state = Voice::called;
        voice.bounces = 0;
        hasPending = false;
    }

    // Adding to the countdown carries the overshoot on, so the rhythm does not drift: -0.1 plus a
    // gap of 4 leaves 3.9. This happens even when the object was busy.
    releaseCountdown += releaseClock.next (settings.density, externalClock);
}

void Runtime::stepTank (const Settings& settings)
{
    const auto n = index (patternEngine.stepCount);
    std::uint32_t calledMask = 0;
    std::uint32_t outsideMask = 0;

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& voice = voices[i];
        auto& particle = tank.particles[i];
        if (voice.state == Voice::inTank)
        {
            // A large lengthShift overflows the size to 0 or below; a size class is at least 1.
            particle.size = std::max (scaledLength (patternEngine.cells[i].length, settings.lengthShift), 1);
            continue;
        }

        // An object already called keeps the size of its event, even if its cell mutates
        // meanwhile.
        particle.size = voice.event.size;
        if (voice.state == Voice::called)
            calledMask |= bitOf (i);
        else
            outsideMask |= bitOf (i);
    }

    const auto released =
        tank.stepMany (tankPeriod, static_cast<double> (settings.gravity), patternEngine.stepCount,
                       outsideMask, calledMask, static_cast<double> (settings.stir));

    // Launching waits until the tank has stepped; from the next tank step on, these objects count
    // as outside.
    for (std::size_t i = 0; i < n; ++i)
        if ((released & bitOf (i)) != 0)
            launch (i, settings);
}

void Runtime::launch (std::size_t i, const Settings& settings)
{
    auto& voice = voices[i];
    voice.state = Voice::inFlight;
    voice.y = 0.0;
    voice.vy = 0.0;
    voice.vx = 0.0;
    voice.mass = std::clamp (voice.event.size, 1, 64);
    voice.airborne = true;
    // The start depends only on the index and stays within 0.225 of the centre: object 0 starts at
    // 0, object 1 near 0.152.
    voice.x = std::sin (2.4 * static_cast<double> (i)) * 0.225;

    const double a = std::clamp (static_cast<double> (settings.launch), -1.0, 1.0);
    if (a == 0.0)
        return;

    // The throw carries a tenth of the energy of the fall to the plate.
    const double h = plateHeight (settings);
    const double g = fallGravity (settings);
    // At full launch the speed is the square root of 0.1, about 0.32, of the speed a drop from
    // rest reaches at the plate.
    const double speed = std::abs (a) * std::sqrt (0.1 * 2.0 * h * fallFactor (voice.mass) * g);
    const double theta = a * physics::thirtyDegrees;
    voice.vy = std::cos (theta) * speed;
    // The sign of the setting picks the side, while vy stays downward. Dividing by h converts the
    // speed to the units of x.
    voice.vx = std::sin (theta) * speed / h;
}

std::uint32_t Runtime::voicesInFlight() const
{
    const auto n = index (patternEngine.stepCount);
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (voices[i].state == Voice::inFlight)
            mask |= bitOf (i);
    return mask;
}

void Runtime::moveFlights (double dt, const Settings& settings, std::uint32_t inFlight)
{
    const double g = fallGravity (settings);
    const double h = plateHeight (settings);

    // Each pass clears the lowest set bit: 1010 becomes 1000, then 0.
    for (auto remaining = inFlight; remaining != 0; remaining &= remaining - 1)
    {
        auto& voice = voices[lowestBit (remaining)];
        if (!voice.airborne)
            continue;

        // Scaling the time slows both directions alike after the first rebound, so the path keeps
        // its shape.
        const double t = settings.slowBounces && voice.bounces > 0 ? dt * 0.25 : dt;

        // Folds the position into -1..1 with reflecting walls at both ends.
        double u = std::fmod (voice.x + voice.vx * t + 1.0, 4.0);
        // fmod keeps the sign of its argument. A position of -1.2 gives u = -0.2, then 3.8, and is
        // reflected to -0.8.
        if (u < 0.0)
            u += 4.0;
        if (u <= 2.0)
        {
            voice.x = u - 1.0;
        }
        else
        {
            voice.x = 3.0 - u;
            voice.vx = -voice.vx;
        }

        const double acceleration = fallFactor (voice.mass) * g;
        const double oldY = voice.y;
        const double oldVy = voice.vy;
        // Exact for constant acceleration, provided both updates use the old velocity.
        voice.y = oldY + oldVy * t + 0.5 * acceleration * (t * t);
        voice.vy = oldVy + acceleration * t;

        // Requiring downward motion keeps a flight that has just rebounded from counting as landed
        // while it rises.
        if (voice.y >= h && voice.vy >= 0.0)
        {
            // Takes the speed at the plate itself rather than at the end of the step, which lies
            // beyond it. The floor of 0 guards the root against rounding.
            if (oldY <= h)
                voice.vy = std::sqrt (std::max (oldVy * oldVy + 2.0 * acceleration * (h - oldY), 0.0));
            voice.y = h;
            voice.airborne = false;
        }
    }
}

void Runtime::queueLandings (std::uint32_t inFlight)
{
    for (auto remaining = inFlight; remaining != 0; remaining &= remaining - 1)
    {
        const auto i = lowestBit (remaining);
        auto& voice = voices[i];
        if (voice.airborne)
            continue;

        // Leaving inFlight keeps an object from being queued twice, so 16 slots are enough for the
        // 16 objects. Those landing in the same step are queued by rising index.
        voice.state = Voice::landed;
        landingQueue[index ((queueHead + queueCount) % 16)] = static_cast<std::int32_t> (i);
        queueCount += 1;
    }
}

void Runtime::emitLanding (const Settings& settings)
{
    const auto v = index (landingQueue[index (queueHead)]);
    queueHead = (queueHead + 1) % 16;
    queueCount -= 1;

    auto& voice = voices[v];
    // Each landing that sounds is recorded, so an object that rebounds enters its event again.
    patternEngine.record (voice.event);

    const auto& material = PLATE_MATERIALS[index (std::clamp (settings.material, 0, 4))];

    // The plate's effective tilt under each impact: 10 to 60 degrees scaled by the material, random sign.
    angleRng = xorshift32 (angleRng);
    // The shifted value gives 0 to 50 degrees in steps of 0.001, so 25000 means 35 degrees. The
    // bit shifted out chooses the sign.
    const double degrees = 10.0 + static_cast<double> ((angleRng >> 1) % 50001u) / 1000.0;
    const double magnitude = degrees * physics::radiansPerDegree;
    const double theta = (angleRng & 1u) == 0 ? -magnitude : magnitude;
    const int degree = scaleDegree (voice.event.note, patternEngine.root, patternEngine.scale);

    bool rebounded = false;
    if (voice.bounces <= reboundLimit)
    {
        // Higher scale degrees lose less energy at the plate.
        const double r = material.restitution;
        // The loss comes off the squared restitution: for 0.88 and degree 0 it is 0.08 * 0.65 =
        // 0.052, leaving sqrt(0.7744 - 0.052), about 0.85, before the bounce setting scales it.
        const double loss = 0.08 * (1.0 - physics::degreeElasticity (degree));
        const double e = std::clamp (static_cast<double> (settings.bounce), 0.0, 1.0) *
                         std::sqrt (std::max (r * r - loss, 0.0));
        // The impact angle scales the material's tilt, so 30 degrees gives half of it.
        rebounded = voice.rebound (e, static_cast<double> (settings.gravity),
                                   static_cast<double> (settings.dropHeight),
                                   theta / physics::sixtyDegrees * material.tilt, material.friction);
    }

    if (rebounded)
    {
        voice.state = Voice::inFlight;
        voice.bounces += 1;
    }
    else
    {
        returnToTank (v);
    }

    lastNote = voice.event.note;
    // Uses the step length stored at release, so a tempo change during the flight does not alter
    // the note. A step of 0.125 s, length 4 and gate 0.5 give 0.25 s.
    lastSeconds = std::max (voice.stepSeconds * static_cast<double> (voice.event.length) *
                                static_cast<double> (settings.gate),
                            shortestNote);
    emitCooldown = emissionSpacing;
}

void Runtime::returnToTank (std::size_t v)
{
    auto& particle = tank.particles[v];
    const auto size = particle.size;
    // Larger objects are thrown in more slowly: size 4 gets 35 / 2 = 17.5.
    const double throwSpeed = 35.0 / std::sqrt (static_cast<double> (size));
    // Eight columns from 103 to 257; objects v and v + 8 share one.
    particle.x = 22.0 * static_cast<double> (v % 8) + 103.0;
    particle.y = 74.0 + physics::bodyRadius (size);
    particle.vx = v % 2 == 1 ? throwSpeed : -throwSpeed;
    particle.vy = 0.0;

    auto& voice = voices[v];
    // The event stays in the voice, because emitLanding still reads its note and length after this
    // call.
    voice.state = Voice::inTank;
    voice.airborne = false;
    voice.y = 0.0;
    voice.vy = 0.0;
    voice.x = 0.0;
    voice.vx = 0.0;
}

} // namespace velm
