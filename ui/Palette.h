// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours the window paints itself, beside those its look gives the controls. */
namespace Palette
{
/** Behind everything: the window, the view and the speakers dialog. */
inline const juce::Colour backgroundColour (0xfff5f3eb);
/** The heading, the status line, the controls' titles and the ring around the control that has the
    keyboard's focus. */
inline const juce::Colour headingColour (0xff234b43);
/** The subtitle, the hints and the percentages. */
/** Start, the chosen sound, the sliders' thumbs and tracks. */
inline const juce::Colour deepGreen (0xff32695e);
inline const juce::Colour quietColour (0xff556a60);
inline const juce::Colour haloColour (0xffdfe8dd);
inline const juce::Colour discColour (0xffaec9b6);
} // namespace Palette
