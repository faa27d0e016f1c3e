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
