// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The mark around the control that the keyboard works on: a rounded outline in the heading colour,
    a little outside the control so that it never hides any of the control's own pixels.

    A child of the view above its controls; it takes neither clicks nor the keyboard's focus. Moving or
    hiding it repaints where it was and where it goes, as every component does, so a window that
    repaints only what changed shows it as a whole repaint would.
*/
class FocusRing : public juce::Component
{
public:
    FocusRing();

    /** Puts the ring around control, a sibling of the ring; hides it when control is null. */
    void surround (const juce::Component* control);

    /** The area the ring covers around control, in control's parent's coordinates. */
    static juce::Rectangle<int> areaAround (const juce::Component& control);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (FocusRing)
};
