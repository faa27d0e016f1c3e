// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ViewFrame.h"

#include "engine/MeditationEngine.h"

#include <cmath>

namespace BreathingCircle
{

float discRadius (int sessionState, double nowMs)
{
    if (sessionState != MeditationEngine::running)
        return restRadius;

    const auto phase = std::sin (nowMs * 0.00065);
    return restRadius + swing * static_cast<float> ((phase + 1.0) / 2.0);
}

juce::Rectangle<int> area()
{
    const auto largest = restRadius + swing + haloWidth;
    return juce::Rectangle<float> (centreX - largest, centreY - largest, 2.0f * largest, 2.0f * largest)
        .getSmallestIntegerContainer();
}

juce::Rectangle<int> alwaysCovered()
{
    // A pixel lies wholly inside the circle when its farthest corner does; a pixel's width is left to
    // the edge's smoothing, which blends the pixels it crosses.
    const auto smallest = restRadius + haloWidth - 1.0f;
    const auto halfSide = smallest / std::sqrt (2.0f);
    const auto inward = [] (float edge) { return static_cast<int> (std::ceil (edge)); };
    const auto outward = [] (float edge) { return static_cast<int> (std::floor (edge)); };
    return juce::Rectangle<int>::leftTopRightBottom (inward (centreX - halfSide), inward (centreY - halfSide),
                                                     outward (centreX + halfSide),
                                                     outward (centreY + halfSide));
}

} // namespace BreathingCircle

juce::RectangleList<int> areasToRepaint (const ViewFrame& shown, const ViewFrame& next)
{
    juce::RectangleList<int> areas;

    // A paint lands a little after the tick that asked for it, so a breathing circle is drawn at a later
    // moment than the tick saw: it is repainted at every tick while it breathes, and once more after.
    if (next.breathing || shown.breathing || next.breathRadius != shown.breathRadius)
        areas.add (BreathingCircle::area());

    if (next.status != shown.status)
        areas.add (ViewAreas::status);

    for (std::size_t i = 0; i < next.percentages.size(); ++i)
        if (next.percentages[i] != shown.percentages[i])
            areas.add (ViewAreas::percentages[i]);

    return areas;
}
