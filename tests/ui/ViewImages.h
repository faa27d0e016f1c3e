// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/Fonts.h"
#include "ui/MeditationView.h"

#include <gtest/gtest.h>

/** Pictures of the view's own painting, and of texts drawn independently for comparison. */

inline const juce::Colour viewBackground (0xfff5f3eb);
inline const juce::Colour headingColour (0xff234b43);
inline const juce::Colour quietColour (0xff556a60);
inline const juce::Colour haloColour (0xffdfe8dd);
inline const juce::Colour discColour (0xffaec9b6);

/** The view's paint() alone (no child controls) into a 760 × 800 image. */
inline juce::Image paintView (MeditationView& view)
{
    juce::Image image (juce::Image::RGB, 760, 800, true);
    juce::Graphics g (image);
    view.paint (g);
    return image;
}

/** text as it should appear: the default typeface, plain, at fontHeight, centred in area, on the view's
    background. Drawn at the same place in a picture of the same size, so that the glyphs fall on the same
    sub-pixel positions. */
inline juce::Image referenceText (const juce::String& text, juce::Rectangle<int> area, float fontHeight,
                                  juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, 760, 800, true);
    juce::Graphics g (image);
    g.fillAll (viewBackground);
    g.setColour (colour);
    g.setFont (calmFont (fontHeight));
    g.drawText (text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                juce::Justification::centred, true);
    return image;
}

/** Whether the picture shows exactly text in area, compared over its first comparedHeight rows (all by
    default) where another label comes close below. */
inline ::testing::AssertionResult showsText (const juce::Image& picture, const juce::String& text,
                                             juce::Rectangle<int> area, float fontHeight, juce::Colour colour,
                                             int comparedHeight = -1)
{
    const auto expected = referenceText (text, area, fontHeight, colour);
    const auto rows = comparedHeight < 0 ? area.getHeight() : comparedHeight;
    int differing = 0;

    for (int y = area.getY(); y < area.getY() + rows; ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (picture.getPixelAt (x, y) != expected.getPixelAt (x, y))
                ++differing;

    if (differing == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << differing << " pixels differ from \"" << text << "\" at " << area.toString();
}

/** How many pixels of the row through the circle's centre, going right from it, are in colour. */
inline int runOfColourRightOfCentre (const juce::Image& picture, juce::Colour colour, int from = 380)
{
    int length = 0;
    while (from + length < picture.getWidth() && picture.getPixelAt (from + length, 166) == colour)
        ++length;
    return length;
}
