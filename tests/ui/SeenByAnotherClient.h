// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** A window's pixels in area as another client of the X server sees them: only what this process has
    sent to the server, none of what its own Xlib still holds in its buffer. Kept apart from the tests
    because Xlib's headers define names that JUCE's use. */
juce::Image seenByAnotherClient (std::uintptr_t window, juce::Rectangle<int> area);
