// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ButtonKeys.h"

// Clicks a button on the first press of Space or Return and swallows the repeats until
// keyStateChanged reports a key released.
bool ButtonKeys::keyPressed (const juce::KeyPress& key, juce::Component* originating)
{
    auto* button = dynamic_cast<juce::Button*> (originating);
    if (button == nullptr ||
        !(key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey)))
        return false;

    if (!held)
    {
        held = true;
        if (button->isEnabled())
            button->triggerClick();
    }
    // Consumed even when disabled or repeating, so JUCE's own Return click cannot follow.
    return true;
}

bool ButtonKeys::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (!isKeyDown)
        held = false;
    return false;
}
