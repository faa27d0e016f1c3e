// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The application's icon, drawn from the same SVG that the desktop installs,
    for the window manager to show beside the window. */
juce::Image windowIcon();
