// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "world/Physics.h"
#include "world/Scales.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace velm
{

/** Resolves contacts between the flights that are in the air at the same time.

    Looks at voices 0..count-1 and changes y, vy, x, vx and airborne of those that are in flight
    and airborne; all others are neither moved nor used as obstacles. root and scale are the
    pattern's (higher scale degrees collide more elastically); height is the settings' drop height,
    unclamped, and must be positive.
*/
template <typename VoiceArray>
void collideFlights (VoiceArray& voices, int count, int root, int scale, double height, bool slowBounces)
{
    using Voice = typename VoiceArray::value_type;

    struct Body
    {
        double px;
        double py;
        double pvx;
        double pvy;
        double radius;
        double bodyMass;
        double elasticity;
        double verticalScale;
        double timeScale;
        std::size_t voice;
    };

    if (count < 1)
        return;

    // Flights are mapped into drawing units: walls at +-40, the release line at 117 and the plate line
    // further down the higher the drop.
    const double span = 138.0 + 25.0 * (height - 0.25) / 2.75 - 117.0;
    const auto n = std::min (static_cast<std::size_t> (count), voices.size());

    std::array<Body, std::tuple_size<VoiceArray>::value> bodies;
    std::size_t bodyCount = 0;

    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& voice = voices[i];
        if (voice.state != Voice::inFlight || !voice.airborne)
            continue;

        const auto size = voice.event.size;
        auto& body = bodies[bodyCount++];
        body.voice = i;
        body.radius = physics::bodyRadius (size);
        body.bodyMass = static_cast<double> (size);
        body.verticalScale = (span - 2.0 * body.radius) / height;
        body.timeScale = slowBounces && voice.bounces > 0 ? 0.25 : 1.0;
        body.px = 40.0 * voice.x;
        body.py = body.radius + body.verticalScale * voice.y;
        body.pvx = body.timeScale * 40.0 * voice.vx;
        body.pvy = body.timeScale * body.verticalScale * voice.vy;
    }

    // Elasticity only matters where two bodies meet.
    if (bodyCount >= 2)
    {
        for (std::size_t k = 0; k < bodyCount; ++k)
        {
            const auto& event = voices[bodies[k].voice].event;
            bodies[k].elasticity = physics::degreeElasticity (scaleDegree (event.note, root, scale));
        }
    }

    for (int pass = 0; pass < 2; ++pass)
    {
        for (std::size_t i = 0; i + 1 < bodyCount; ++i)
        {
            auto& a = bodies[i];
            if (!(a.verticalScale > 0.0))
                continue;

            for (std::size_t j = i + 1; j < bodyCount; ++j)
            {
                auto& b = bodies[j];
                if (!(b.verticalScale > 0.0))
                    continue;

                const double dx = b.px - a.px;
                const double dy = b.py - a.py;
                const double reach = a.radius + b.radius;
                const double distanceSquared = dx * dx + dy * dy;
                if (distanceSquared >= reach * reach)
                    continue;

                const double dist = std::sqrt (distanceSquared);
                const bool apart = dist > 1e-9;
                const double nx = apart ? dx / dist : 1.0;
                const double ny = apart ? dy / dist : 0.0;

                const double wa = 1.0 / std::max (a.bodyMass, 1.0);
                const double wb = 1.0 / std::max (b.bodyMass, 1.0);

                const double p = (reach - dist) / (wa + wb);
                a.px -= nx * p * wa;
                a.py -= ny * p * wa;
                b.px += nx * p * wb;
                b.py += ny * p * wb;

                const double v = (b.pvx - a.pvx) * nx + (b.pvy - a.pvy) * ny;
                if (v >= 0.0)
                    continue;

                const double e = std::clamp (std::min (a.elasticity, b.elasticity), 0.0, 1.0);
                const double impulse = -(1.0 + e) * v / (wa + wb);
                a.pvx -= wa * impulse * nx;
                a.pvy -= wa * impulse * ny;
                b.pvx += wb * impulse * nx;
                b.pvy += wb * impulse * ny;
            }
        }
    }

    for (std::size_t k = 0; k < bodyCount; ++k)
    {
        const auto& body = bodies[k];
        auto& voice = voices[body.voice];

        voice.x = std::clamp (body.px / 40.0, -1.0, 1.0);
        voice.vx = body.pvx / (body.timeScale * 40.0);
        if ((body.px > 40.0 && voice.vx > 0.0) || (body.px < -40.0 && voice.vx < 0.0))
            voice.vx = -voice.vx;

        voice.y = (body.py - body.radius) / body.verticalScale;
        voice.vy = body.pvy / (body.verticalScale * body.timeScale);
        if (voice.y < 0.0)
        {
            // A flight pushed above the release line bounces back down with 0.6 of its speed.
            voice.y = 0.0;
            if (voice.vy < 0.0)
                voice.vy = -0.6 * voice.vy;
        }

        if (voice.y >= height && voice.vy >= 0.0)
        {
            voice.y = height;
            voice.airborne = false;
        }
    }
}

} // namespace velm
