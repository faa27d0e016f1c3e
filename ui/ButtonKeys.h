// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Presses a focused button once for each press of Space or Return. The window system repeats the
    press of a key held down, and JUCE's buttons take every repeat as a click, so a held Return would
    start a session and stop it again. Listen on every button, and on their parent too, so that a
    release is heard wherever the focus has gone in the meantime. */
class ButtonKeys : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress&, juce::Component* originating) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originating) override;

private:
    bool held = false;
};
