// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the main window goes on a screen, and at what scale. */
struct WindowFit
{
    /** Desktop units per unit of the window's content: 1 where the window fits, less where the
        whole window, frame included, must shrink to fit. */
    float scale = 1.0f;
    /** The area inside the frame, in desktop units. */
    juce::Rectangle<int> clientArea;
};

/** Fits a window showing contentSize into usableArea with its frame (title bar and borders), centred.

    Where the framed window is larger than the area, the content is scaled down uniformly, never up,
    in steps that keep both of its sides whole pixels; where it fits, the scale is exactly 1. Every
    value is in desktop units, the screen's logical pixels.
*/
WindowFit fitWindow (juce::Rectangle<int> usableArea, juce::BorderSize<int> frame,
                     juce::Point<int> contentSize);
