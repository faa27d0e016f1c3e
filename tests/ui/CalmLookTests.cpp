#include "ui/CalmLook.h"

#include <gtest/gtest.h>

namespace
{

struct ColourCase
{
    const char* name;
    int colourId;
    juce::uint32 argb;
};

const ColourCase colourCases[] = {
    {"button off", juce::TextButton::buttonColourId, 0xffe1e8e0},
    {"button on", juce::TextButton::buttonOnColourId, 0xff32695e},
    {"button text off", juce::TextButton::textColourOffId, 0xff244d44},
    {"button text on", juce::TextButton::textColourOnId, 0xffffffff},
    {"slider thumb", juce::Slider::thumbColourId, 0xff32695e},
    {"slider track", juce::Slider::trackColourId, 0xff32695e},
    {"slider background", juce::Slider::backgroundColourId, 0xffd9dfd5},
    {"combo box background", juce::ComboBox::backgroundColourId, 0xffffffff},
    {"combo box text", juce::ComboBox::textColourId, 0xff244d44},
    {"combo box outline", juce::ComboBox::outlineColourId, 0xffccd8ce},
    {"combo box arrow", juce::ComboBox::arrowColourId, 0xff244d44},
};

TEST (CalmLook, setsTheApplicationsPalette)
{
    CalmLook look;

    for (const auto& row : colourCases)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (look.findColour (row.colourId).getARGB(), row.argb);
    }
}

TEST (CalmLook, keepsTheDarkSchemeOfLookAndFeelV4ForEverythingElse)
{
    CalmLook look;
    juce::LookAndFeel_V4 dark;

    for (const int id : {static_cast<int> (juce::PopupMenu::backgroundColourId),
                         static_cast<int> (juce::PopupMenu::textColourId),
                         static_cast<int> (juce::PopupMenu::highlightedBackgroundColourId),
                         static_cast<int> (juce::ResizableWindow::backgroundColourId)})
        EXPECT_EQ (look.findColour (id), dark.findColour (id)) << "colour id 0x" << std::hex << id;
}

TEST (CalmLook, buttonTextIs21PixelsHighWhateverTheButtonAndComboTextIs22)
{
    CalmLook look;
    juce::TextButton speakers ("Choose speakers..."), start ("Start");
    juce::ComboBox box;

    EXPECT_FLOAT_EQ (look.getTextButtonFont (speakers, 32).getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (start, 66).getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 22.0f);
    EXPECT_EQ (look.getTextButtonFont (start, 66).getStyleFlags(), juce::Font::plain);
    EXPECT_EQ (look.getTextButtonFont (start, 66).getTypefaceName(),
               juce::Font::getDefaultSansSerifFontName());
}

/** The colour at the middle of a painted 208 × 54 sound button, and whether its text is in textColour. */
struct PaintedButton
{
    juce::Colour middle;
    bool hasTextColour;
};

PaintedButton paintSoundButton (CalmLook& look, bool on, juce::Colour textColour)
{
    juce::TextButton button ("Still water");
    button.setLookAndFeel (&look);
    button.setClickingTogglesState (true);
    button.setToggleState (on, juce::dontSendNotification);
    button.setBounds (0, 0, 208, 54);

    juce::Image image (juce::Image::RGB, 208, 54, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xfff5f3eb));
        button.paintEntireComponent (g, false);
    }
    button.setLookAndFeel (nullptr);

    PaintedButton result{image.getPixelAt (12, 27), false};

    for (int y = 0; y < image.getHeight() && !result.hasTextColour; ++y)
        for (int x = 0; x < image.getWidth() && !result.hasTextColour; ++x)
            result.hasTextColour = image.getPixelAt (x, y).withAlpha (1.0f) == textColour;

    return result;
}

/** LookAndFeel_V4 shades a button's background slightly, so the painted colour is near the set one. */
void expectNear (juce::Colour actual, juce::uint32 expected)
{
    const juce::Colour wanted (expected);
    EXPECT_NEAR (actual.getRed(), wanted.getRed(), 8) << actual.toDisplayString (false);
    EXPECT_NEAR (actual.getGreen(), wanted.getGreen(), 8) << actual.toDisplayString (false);
    EXPECT_NEAR (actual.getBlue(), wanted.getBlue(), 8) << actual.toDisplayString (false);
}

TEST (CalmLook, aChosenSoundIsGreenWithWhiteTextAndTheOthersArePaleWithDarkGreenText)
{
    CalmLook look;

    const auto on = paintSoundButton (look, true, juce::Colours::white);
    expectNear (on.middle, 0xff32695e);
    EXPECT_TRUE (on.hasTextColour);

    const auto off = paintSoundButton (look, false, juce::Colour (0xff244d44));
    expectNear (off.middle, 0xffe1e8e0);
    EXPECT_TRUE (off.hasTextColour);
}

} // namespace
