// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one typeface of the window: the default sans-serif, plain, at the given height.

    Kept in one place because JUCE 8 builds this from juce::FontOptions, which JUCE 7 lacks. On JUCE 8
    the font keeps JUCE 7's metrics (what its deprecated constructors still give), so that text is as
    tall on both.
*/
inline juce::Font calmFont (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (
        juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain)
            .withMetricsKind (juce::TypefaceMetricsKind::legacy));
#else
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
#endif
}

/** The width of text in font, in pixels, as JUCE lays it out on one line: JUCE 8 measures it through
    GlyphArrangement, which JUCE 7's Font did itself. */
inline float widthOfText (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
