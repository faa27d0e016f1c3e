// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the main view: LookAndFeel_V4's drawing in the application's soft greens, with larger
    text on buttons and in the combo box. Set on the view only, never as the default, so that windows
    outside the view keep JUCE's own look.
*/
class CalmLook : public juce::LookAndFeel_V4
{
public:
    CalmLook();
    ~CalmLook() override = default;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (CalmLook)
};

/** The look of windows that are not part of the view, such as the speakers dialog: LookAndFeel_V4's
    drawing in a light scheme of the view's greens on the given background, so that every text is
    dark green on the background, on white or on the pale button colour, or white on deep green.
*/
class CalmDialogLook : public juce::LookAndFeel_V4
{
public:
    explicit CalmDialogLook (juce::Colour background);

private:
    JUCE_DECLARE_NON_COPYABLE (CalmDialogLook)
};
