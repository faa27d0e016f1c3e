// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

/** What a session plays before the user has chosen anything: the control block starts from these,
    the preferences fall back to them and the render tool takes them as its defaults. */
namespace session_defaults
{
inline constexpr int sound = 0;
inline constexpr int minutes = 10;
inline constexpr float volume = 0.5f;
inline constexpr float reverb = 0.6f;
inline constexpr float delay = 0.18f;
/** No bell, an index of BELL_CHOICES: a session sounds as it did before bells were offered. */
inline constexpr int bells = 0;
} // namespace session_defaults

/** A stop fades the session out over this many seconds. */
inline constexpr double stopFadeSeconds = 3.0;

/** The session lengths the user can choose, in minutes, in the order they are offered; 0 is no limit. */
inline constexpr std::array<int, 9> SESSION_LENGTHS{5, 10, 15, 20, 30, 45, 60, 90, 0};
