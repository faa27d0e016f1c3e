#pragma once

#include <optional>

/** How long soundServerRate() waits for a sound server that is there but slow to answer. */
inline constexpr int soundServerQueryTimeoutMs = 500;

/** The sample rate at which the desktop's sound server (PulseAudio, or PipeWire in its place) mixes
    its default output, or nothing where no server answers within timeoutMs.

    A stream at another rate is resampled by the server for as long as it plays, which costs the server
    more than the app's whole sound does; opened at the server's own rate, the stream is only mixed. */
std::optional<double> soundServerRate (int timeoutMs = soundServerQueryTimeoutMs);
