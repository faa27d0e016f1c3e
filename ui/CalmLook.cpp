// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CalmLook.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

using Palette::deepGreen;

namespace
{
// Values are ARGB, the leading ff meaning opaque. This one, darkGreenText and boxOutline serve
// both looks, so changing them alters the dialogs too.
const juce::Colour paleButton (0xffe1e8e0);
const juce::Colour darkGreenText (0xff244d44);
const juce::Colour trackBackground (0xffd9dfd5);
const juce::Colour boxOutline (0xffccd8ce);
} // namespace

// Ids not set here keep LookAndFeel_V4's default colours, and a component's own setColour, as on
// the Start button, wins over these.
CalmLook::CalmLook()
{
    setColour (juce::TextButton::buttonColourId, paleButton);
    // Fill and text switch together with the toggle state: a chosen sound is white on deep green,
    // the others dark green on pale.
    setColour (juce::TextButton::buttonOnColourId, deepGreen);
    setColour (juce::TextButton::textColourOffId, darkGreenText);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::Slider::thumbColourId, deepGreen);
    setColour (juce::Slider::trackColourId, deepGreen);
    setColour (juce::Slider::backgroundColourId, trackBackground);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    setColour (juce::ComboBox::textColourId, darkGreenText);
    setColour (juce::ComboBox::outlineColourId, boxOutline);
    setColour (juce::ComboBox::arrowColourId, darkGreenText);
}

// Ignores the button's height, so the 32-pixel speakers button and the 64-pixel Start button get
// the same text size.
juce::Font CalmLook::getTextButtonFont (juce::TextButton&, int)
{
    return calmFont (21.0f);
}

juce::Font CalmLook::getComboBoxFont (juce::ComboBox&)
{
    return calmFont (22.0f);
}

// ColourScheme takes its nine colours by position and all share one type, so a swapped pair would
// still compile. The base constructor sets the widgets' colour ids from them.
CalmDialogLook::CalmDialogLook (juce::Colour background)
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::ColourScheme (background,           // window background
                                                                juce::Colours::white, // widget background
                                                                juce::Colours::white, // menu background
                                                                boxOutline,           // outline
                                                                darkGreenText,        // default text
                                                                paleButton,           // default fill
                                                                juce::Colours::white, // highlighted text
                                                                deepGreen,            // highlighted fill
                                                                darkGreenText))       // menu text
{
}
