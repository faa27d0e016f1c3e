// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace juce
{
// JUCE's Linux window calls handleCommandMessage (0) on the components registered here whenever it is
// exposed. Defined in JUCE's Linux windowing code, without a declaration in its headers.
void juce_LinuxAddRepaintListener (ComponentPeer*, Component*);
void juce_LinuxRemoveRepaintListener (ComponentPeer*, Component*);
} // namespace juce

#include <cstring>
#include <functional>

/** A component shown in a window of its own on the test's X display, with what the X server shows of it.

    A transparent child over the whole component notes the area of every paint the window makes, so a
    test can tell which parts a change repainted, and wait until a repaint has reached the screen.
*/
class ViewOnScreen
{
public:
    explicit ViewOnScreen (juce::Component& viewToShow)
        : view (viewToShow)
    {
        // Hover highlights would make a control's pixels depend on where the pointer happens to be.
        juce::Desktop::setMousePosition ({1279, 1023});

        observer.marker = marker = view.getLocalBounds().removeFromBottom (1).removeFromRight (1);
        observer.setInterceptsMouseClicks (false, false);
        observer.setBounds (view.getLocalBounds());
        view.addAndMakeVisible (observer);

        view.setVisible (true);
        view.addToDesktop (0);
        juce::juce_LinuxAddRepaintListener (view.getPeer(), &exposure);

        // The window is painted whole when it is shown, and again once the X server has mapped it and
        // sends its exposure, which may come a good while later on a busy machine. Tests begin after that.
        int paintsAtExposure = -1;
        exposure.onExposure = [&] { paintsAtExposure = observer.paints; };
        opened = pumpMessagesUntil (
            [&] { return paintsAtExposure >= 0 && observer.paints > paintsAtExposure; }, 20000);
        exposure.onExposure = [] {};
    }

    ~ViewOnScreen()
    {
        juce::juce_LinuxRemoveRepaintListener (view.getPeer(), &exposure);
        view.removeFromDesktop();
        view.removeChildComponent (&observer);
    }

    /** Whether the window was mapped and painted. */
    bool isOpen() const { return opened; }

    /** Waits until every repaint asked for so far has reached the screen, and returns the area painted
        since the last call (empty if nothing was). */
    juce::Rectangle<int> settle()
    {
        // A repaint of one pixel that never changes, so that there is always a paint to wait for; the
        // window paints everything it has been asked to paint at once. The pixel is the window's last,
        // so that the paint starts where it would have started without it.
        observer.painted = {};
        const auto paintsBefore = observer.paints;
        view.repaint (marker);
        const auto painted = pumpMessagesUntil ([&] { return observer.paints > paintsBefore; }, 10000);
        EXPECT_TRUE (painted) << "the window did not paint within ten seconds";

        return observer.painted;
    }

    /** The window's pixels as the X server holds them. */
    juce::Image onScreen() const { return juce::createSnapshotOfNativeWindow (view.getWindowHandle()); }

    /** The window's pixels after a repaint of the whole of it. */
    juce::Image repaintedWhole()
    {
        view.repaint();
        settle();
        return onScreen();
    }

private:
    /** Told by JUCE's window whenever the X server exposes part of it, just before it asks for a repaint
        of that part (this is how JUCE keeps OpenGL contexts painted). */
    struct ExposureListener : juce::Component
    {
        std::function<void()> onExposure = [] {};

        void handleCommandMessage (int) override { onExposure(); }
    };

    struct PaintObserver : juce::Component
    {
        int paints = 0;
        juce::Rectangle<int> marker, painted;

        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.excludeClipRegion (marker);
            const auto area = g.getClipBounds();

            if (!area.isEmpty())
                painted = painted.isEmpty() ? area : painted.getUnion (area);
        }
    };

    juce::Component& view;
    ExposureListener exposure;
    PaintObserver observer;
    juce::Rectangle<int> marker;
    bool opened = false;
};

/** Whether two pictures of the screen are the same, pixel for pixel. */
inline ::testing::AssertionResult samePixels (const juce::Image& shown, const juce::Image& expected)
{
    if (shown.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "sizes differ: " << shown.getBounds().toString() << " and "
                                             << expected.getBounds().toString();

    int differing = 0;
    juce::Rectangle<int> where;
    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < shown.getHeight(); ++y)
    {
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y),
                         static_cast<std::size_t> (a.pixelStride) * static_cast<std::size_t> (a.width)) == 0)
            continue;

        for (int x = 0; x < shown.getWidth(); ++x)
            if (a.getPixelColour (x, y) != b.getPixelColour (x, y))
            {
                ++differing;
                where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({x, y, 1, 1});
            }
    }

    if (differing == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << differing << " pixels differ, within " << where.toString();
}
