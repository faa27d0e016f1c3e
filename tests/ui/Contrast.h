// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

/** WCAG's relative luminance of a colour. */
inline double luminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) +
           0.0722 * linear (colour.getBlue());
}

/** WCAG's contrast ratio of two colours, from 1 (none) to 21 (black on white). Text needs 4.5 : 1 to be
    read easily, the parts of a control 3 : 1 to be seen (WCAG 2.1 AA). */
inline double contrast (juce::Colour a, juce::Colour b)
{
    const double lighter = std::max (luminance (a), luminance (b));
    const double darker = std::min (luminance (a), luminance (b));
    return (lighter + 0.05) / (darker + 0.05);
}
