// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowIcon.h"

#include "QuenariIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the embedded SVG centred on a transparent square of 128 pixels, which is returned still
// blank if no drawing can be made from the data.
juce::Image windowIcon()
{
    constexpr int size = 128;
    juce::Image icon (juce::Image::ARGB, size, size, true);
    if (const auto drawing =
            juce::Drawable::createFromImageData (QuenariIcon::quenari_svg, QuenariIcon::quenari_svgSize))
    {
        juce::Graphics g (icon);
        drawing->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, size, size),
                             juce::RectanglePlacement::centred, 1.0f);
    }
    return icon;
}
