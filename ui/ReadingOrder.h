// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Tab and Shift+Tab among a fixed list of controls, in the order a reader meets them, from the last
    back to the first and the other way round. Controls that are hidden or disabled are passed over;
    their place in the order stays theirs, so that the keyboard can move on from a control while it is
    disabled.
*/
class ReadingOrder : public juce::ComponentTraverser
{
public:
    /** controls from first to last. */
    explicit ReadingOrder (std::vector<juce::Component*> controls);

    juce::Component* getDefaultComponent (juce::Component* parentComponent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parentComponent) override;

private:
    std::vector<juce::Component*> controls;

    /** The first control after current's place (direction 1) or before it (-1) that can take the
        focus, going round the end; null where current is not listed or no other control can take it. */
    juce::Component* step (const juce::Component* current, int direction) const;
};

/** Whether the keyboard's focus can go to control now. */
bool canTakeKeyboardFocus (const juce::Component& control);
