// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

/** How long askSoundServer() waits for each sound server that is there but slow to answer. */
inline constexpr int soundServerQueryTimeoutMs = 500;

/** What a sound server said when asked for its rate. */
struct SoundServerAnswer
{
    /** The rate it mixes at; nothing where no server answered. */
    std::optional<double> rate;
    /** Whether a server took the connection and then said nothing within the time allowed, as a
        stopped or hung one does. Opening the output would then wait for it as long as the sound
        server's client library allows (half a minute), so it is better tried again later. */
    bool silent = false;
};

/** The sample rate at which the desktop's sound server mixes its default output: PulseAudio's, or
    pipewire-pulse's in its place, or where no PulseAudio server is there to ask, the rate of PipeWire's
    own graph. Waits up to timeoutMs for each.

    A stream at another rate is resampled by the server for as long as it plays, which costs the server
    more than the app's whole sound does; opened at the server's own rate, the stream is only mixed. */
SoundServerAnswer askSoundServer (int timeoutMs = soundServerQueryTimeoutMs);
