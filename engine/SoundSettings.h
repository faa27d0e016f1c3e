#pragma once

#include "world/Settings.h"

/** The world's settings record for a sound, as the session engine builds it for
    every block. Only the root differs between the sounds; a sound below 0 plays
    as sound 0 and one above 2 as sound 2. */
velm::Settings soundSettings (int sound) noexcept;
