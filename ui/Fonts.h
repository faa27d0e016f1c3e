#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one typeface of the window: the default sans-serif, plain, at the given height.

    Kept in one place because JUCE 8 builds this from juce::FontOptions, which JUCE 7 lacks:
    an upgrade changes only this line.
*/
inline juce::Font calmFont (float height)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
}
