// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowFit.h"

#include <gtest/gtest.h>

namespace
{

// Checks how fitWindow scales a 760 by 800 view and centres its window, frame included, in a
// screen's usable area. One table of screens feeds two loops: the first checks size, proportions
// and scale, the second the centring. Two further tests pin exact numbers, for a laptop screen and
// for a screen smaller than the smallest window. The scale moves in steps of 1/40, which change
// the view by 19 by 20 whole pixels, so the proportions hold exactly.
const juce::Point<int> viewSize (760, 800);
// Top, left, bottom, right: this frame adds 2 to the width and 21 to the height, so the full
// window takes 762 by 821.
const juce::BorderSize<int> openboxFrame (20, 1, 1, 1);

struct Screen
{
    const char* name;
    juce::Rectangle<int> usableArea;
    juce::BorderSize<int> frame;
    bool fits;
};

const Screen screens[] = {
    {"1280 x 1024", {0, 0, 1280, 1024}, openboxFrame, true},
    {"1920 x 1080 under a 32-pixel panel", {0, 32, 1920, 1048}, openboxFrame, true},
    {"exactly the framed window", {0, 0, 762, 821}, openboxFrame, true},
    {"one pixel short", {0, 0, 762, 820}, openboxFrame, false},
    {"1366 x 768", {0, 0, 1366, 768}, openboxFrame, false},
    {"1366 x 768 under a panel, on a second screen", {1920, 27, 1366, 741}, openboxFrame, false},
    {"1366 x 768 with a tall title bar guessed", {0, 0, 1366, 768}, {40, 4, 4, 4}, false},
    {"a narrow portrait screen", {0, 0, 600, 1024}, openboxFrame, false},
    {"1024 x 600 netbook", {0, 0, 1024, 600}, openboxFrame, false},
};

TEST (WindowFit, theWholeFramedWindowLiesInTheUsableAreaAndKeepsTheViewsProportions)
{
    for (const auto& screen : screens)
    {
        SCOPED_TRACE (screen.name);
        const auto fit = fitWindow (screen.usableArea, screen.frame, viewSize);
        const auto framed = screen.frame.addedTo (fit.clientArea);

        EXPECT_TRUE (screen.usableArea.contains (framed)) << framed.toString();
        EXPECT_EQ (fit.clientArea.getWidth() * 800, fit.clientArea.getHeight() * 760) << "proportions";
        EXPECT_EQ (juce::roundToInt (760.0f * fit.scale), fit.clientArea.getWidth());
        EXPECT_EQ (juce::roundToInt (800.0f * fit.scale), fit.clientArea.getHeight());

        if (screen.fits)
        {
            EXPECT_EQ (fit.scale, 1.0f);
            EXPECT_EQ (fit.clientArea.getWidth(), 760);
            EXPECT_EQ (fit.clientArea.getHeight(), 800);
        }
        else
        {
            EXPECT_LT (fit.scale, 1.0f);
            // As large as whole-pixel steps allow: one step more would not fit.
            const auto nextStep = fit.scale + 1.0f / 40.0f;
            // It is enough that one side overflows: on the 600-pixel-wide screen 31 steps take 589
            // + 2, and a 32nd would need 610, though the height still has room.
            EXPECT_FALSE (juce::roundToInt (760.0f * nextStep) + screen.frame.getLeftAndRight() <=
                              screen.usableArea.getWidth() &&
                          juce::roundToInt (800.0f * nextStep) + screen.frame.getTopAndBottom() <=
                              screen.usableArea.getHeight());
        }
    }
}

TEST (WindowFit, theFramedWindowIsCentredInTheUsableArea)
{
    for (const auto& screen : screens)
    {
        SCOPED_TRACE (screen.name);
        const auto framed =
            screen.frame.addedTo (fitWindow (screen.usableArea, screen.frame, viewSize).clientArea);

        EXPECT_LE (std::abs (framed.getCentreX() - screen.usableArea.getCentreX()), 1);
        EXPECT_LE (std::abs (framed.getCentreY() - screen.usableArea.getCentreY()), 1);
    }
}

TEST (WindowFit, aLaptopScreenShowsTheViewAtNinetyTwoAndAHalfPercent)
{
    const auto fit = fitWindow ({0, 0, 1366, 768}, openboxFrame, viewSize);
    EXPECT_EQ (fit.scale, 0.925f);
    // The frame leaves 747 pixels of height, room for 37 steps of 20. The framed 705 by 761 starts
    // at (330, 3), and the frame's left 1 and top 20 give (331, 23).
    EXPECT_EQ (fit.clientArea, juce::Rectangle<int> (331, 23, 703, 740));
}

TEST (WindowFit, aScreenTooSmallForAnyStepStillGetsTheSmallestWindow)
{
    // Kept out of the table because this window is larger than the screen, so the containment
    // check would fail.
    const auto fit = fitWindow ({0, 0, 10, 10}, openboxFrame, viewSize);
    EXPECT_EQ (fit.scale, 1.0f / 40.0f);
    EXPECT_EQ (fit.clientArea.getWidth(), 19);
    EXPECT_EQ (fit.clientArea.getHeight(), 20);
}

} // namespace
