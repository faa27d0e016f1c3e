#include "ui/CalmLook.h"

#include "ui/Fonts.h"

CalmLook::CalmLook()
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffe1e8e0));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff32695e));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff244d44));
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::Slider::thumbColourId, juce::Colour (0xff32695e));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff32695e));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xffd9dfd5));
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff244d44));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xffccd8ce));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff244d44));
}

juce::Font CalmLook::getTextButtonFont (juce::TextButton&, int)
{
    return calmFont (21.0f);
}

juce::Font CalmLook::getComboBoxFont (juce::ComboBox&)
{
    return calmFont (22.0f);
}
