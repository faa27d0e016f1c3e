// SPDX-License-Identifier: GPL-3.0-or-later
#include "SeenByAnotherClient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

juce::Image seenByAnotherClient (std::uintptr_t window, juce::Rectangle<int> area)
{
    // A second connection, separate from the one JUCE draws through, is what makes this call
    // another client. Without a display the result is a null image.
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    auto* pixels = XGetImage (display, static_cast<::Window> (window), area.getX(), area.getY(),
                              static_cast<unsigned> (area.getWidth()),
                              static_cast<unsigned> (area.getHeight()), AllPlanes, ZPixmap);
    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    // The alpha is set to opaque because the pixel value from the server carries only colour.
    for (int y = 0; pixels != nullptr && y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            picture.setPixelAt (
                x, y, juce::Colour (static_cast<juce::uint32> (XGetPixel (pixels, x, y))).withAlpha (1.0f));

    // Frees the pixel data along with the XImage structure.
    if (pixels != nullptr)
        XDestroyImage (pixels);

    XCloseDisplay (display);
    return picture;
}
