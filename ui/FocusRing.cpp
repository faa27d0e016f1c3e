// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FocusRing.h"

#include "ui/Palette.h"

namespace
{
constexpr int gap = 3;
constexpr float thickness = 2.0f;
constexpr float cornerSize = 8.0f;
// A horizontal slider draws only a thin track and a 12-pixel thumb across the middle of its box; the
// ring hugs that band, which keeps it clear of the hints painted just under the volume slider.
constexpr int sliderBand = 24;
} // namespace

FocusRing::FocusRing()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

juce::Rectangle<int> FocusRing::areaAround (const juce::Component& control)
{
    auto area = control.getBounds();

    if (dynamic_cast<const juce::Slider*> (&control) != nullptr)
        area = area.withSizeKeepingCentre (area.getWidth(), sliderBand);

    return area.expanded (gap + static_cast<int> (thickness));
}

void FocusRing::surround (const juce::Component* control)
{
    if (control == nullptr)
    {
        setVisible (false);
        return;
    }

    setBounds (areaAround (*control));
    setVisible (true);
}

void FocusRing::paint (juce::Graphics& g)
{
    // Drawn on whole pixels, so that its straight sides are the heading colour through and through.
    g.setColour (Palette::headingColour);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (thickness / 2.0f), cornerSize, thickness);
}
