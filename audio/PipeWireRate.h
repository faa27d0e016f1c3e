// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/SoundServerRate.h"

/** What PipeWire itself says of the rate its graph runs at, asked through its own client library, for
    a desktop that runs PipeWire without a PulseAudio server in front of it. */
SoundServerAnswer askPipeWire (int timeoutMs);
