// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The parts of the view's painting that change while the window is open, and where they are drawn.

    Between two ticks of the view's timer only the breathing circle, the status line and the sliders'
    percentages can change; everything else the view paints is fixed. The timer keeps the frame it last
    had painted and repaints only the areas whose pixels the new frame changes, and none at all while
    nothing changes.
*/
struct ViewFrame
{
    float breathRadius = -1.0f;
    /** The circle swells and shrinks with the wall clock, so it differs at every paint. */
    bool breathing = false;
    juce::String status;
    /** Volume, reverb and delay, as painted beside their sliders. */
    std::array<int, 3> percentages{-1, -1, -1};
};

namespace BreathingCircle
{
inline constexpr float centreX = 380.0f;
inline constexpr float centreY = 166.0f;
inline constexpr float restRadius = 48.0f;
inline constexpr float swing = 10.0f;
inline constexpr float haloWidth = 15.0f;

/** The disc's radius: at rest unless a session runs, when it swells between restRadius and
    restRadius + swing with the wall clock, one breath every 2π / 0.00065 ms (about 9.67 s). */
float discRadius (int sessionState, double nowMs);

/** Everything the halo covers at its largest. */
juce::Rectangle<int> area();

/** A square of whole pixels that the halo covers completely even at its smallest, whatever the breath:
    nothing drawn beneath the circle shows there. */
juce::Rectangle<int> alwaysCovered();
} // namespace BreathingCircle

namespace ViewAreas
{
inline const juce::Rectangle<int> status{40, 240, 680, 36};
/** The week's sessions from the journal, below the controls. */
inline const juce::Rectangle<int> journal{40, 774, 680, 24};
/** The volume, reverb and delay percentages, in ViewFrame::percentages order. */
inline const std::array<juce::Rectangle<int>, 3> percentages{
    {{641, 386, 72, 42}, {641, 457, 72, 44}, {641, 517, 72, 44}}};
} // namespace ViewAreas

/** The areas to repaint so that a window showing shown comes to show next. */
juce::RectangleList<int> areasToRepaint (const ViewFrame& shown, const ViewFrame& next);
