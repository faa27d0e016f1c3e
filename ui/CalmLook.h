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
