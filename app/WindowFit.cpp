// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowFit.h"

#include <algorithm>
#include <numeric>

// Finds the largest step count k at which the content fits inside the frame, centres the framed
// window, then takes the frame off again to give the client area.
WindowFit fitWindow (juce::Rectangle<int> usableArea, juce::BorderSize<int> frame,
                     juce::Point<int> contentSize)
{
    const auto room = frame.subtractedFrom (usableArea);
    const int width = std::max (contentSize.x, 1);
    const int height = std::max (contentSize.y, 1);

    // Scales of k / steps give whole pixels on both sides: width and height are multiples of steps.
    const int steps = std::gcd (width, height);
    int k = steps;
    // Content of 400 by 300 has 100 steps; in a room of 200 by 180 the sides allow 50 and 60, so k
    // is 50 and the client area 200 by 150.
    if (room.getWidth() < width || room.getHeight() < height)
        k = std::clamp (std::min (room.getWidth() * steps / width, room.getHeight() * steps / height), 1,
                        steps);

    WindowFit fit;
    fit.scale = static_cast<float> (k) / static_cast<float> (steps);

    const int clientWidth = width / steps * k;
    const int clientHeight = height / steps * k;
    const int framedWidth = clientWidth + frame.getLeftAndRight();
    const int framedHeight = clientHeight + frame.getTopAndBottom();
    // Offsets stop at zero, so a window too large even at k = 1 starts at the area's top left
    // corner.
    const juce::Rectangle<int> placed (
        usableArea.getX() + std::max (0, (usableArea.getWidth() - framedWidth) / 2),
        usableArea.getY() + std::max (0, (usableArea.getHeight() - framedHeight) / 2), framedWidth,
        framedHeight);
    fit.clientArea = frame.subtractedFrom (placed);
    return fit;
}
