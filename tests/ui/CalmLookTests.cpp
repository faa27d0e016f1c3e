// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CalmLook.h"

#include "Contrast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// One pair of colours to compare. The rows hold colour ids, not colours, so the test measures
// whatever the look has set for them. The last row pairs two button backgrounds, since a chosen
// sound must stand out from its neighbours by its fill.
struct ContrastCase
{
    const char* name;
    int foregroundId;
    int backgroundId;
    double least;
};

// Text needs 4.5 : 1 to be read easily, the parts of a control 3 : 1 to be seen (WCAG 2.1 AA).
const ContrastCase contrastCases[] = {
    {"the text of a sound not chosen", juce::TextButton::textColourOffId, juce::TextButton::buttonColourId,
     4.5},
    {"the text of the chosen sound", juce::TextButton::textColourOnId, juce::TextButton::buttonOnColourId,
     4.5},
    {"the session length's text", juce::ComboBox::textColourId, juce::ComboBox::backgroundColourId, 4.5},
    {"the session length's arrow", juce::ComboBox::arrowColourId, juce::ComboBox::backgroundColourId, 3.0},
    {"a slider's filled track", juce::Slider::trackColourId, juce::Slider::backgroundColourId, 3.0},
    {"a slider's thumb", juce::Slider::thumbColourId, juce::Slider::backgroundColourId, 3.0},
    {"the chosen sound next to the others", juce::TextButton::buttonOnColourId,
     juce::TextButton::buttonColourId, 3.0},
};

TEST (CalmLook, everyTextReadsAndEveryControlStandsOutAgainstItsBackground)
{
    CalmLook look;

    for (const auto& row : contrastCases)
    {
        SCOPED_TRACE (row.name);
        // The order of the two colours does not matter, as contrast() sorts them by luminance. For
        // the button colours expected further down, 0xff32695e and 0xffe1e8e0, the luminances are
        // about 0.116 and 0.791, which gives 0.841 / 0.166, or about 5.1, above the 3.0 asked for.
        EXPECT_GE (contrast (look.findColour (row.foregroundId), look.findColour (row.backgroundId)),
                   row.least);
    }
}

TEST (CalmLook, keepsTheDarkSchemeOfLookAndFeelV4ForEverythingElse)
{
    CalmLook look;
    // A default-constructed LookAndFeel_V4 has the dark scheme, so the expected colours come from
    // JUCE itself and not from copied numbers.
    juce::LookAndFeel_V4 dark;

    // The ids belong to enums of different classes. Without the casts the braced list would have
    // no single element type to deduce.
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

    // The second argument is the button's height. Two different heights, 32 and 66, must give the
    // same 21, which shows that the font does not scale with the button.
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
        // The backdrop is not pure white, so a white pixel found later comes from the button.
        g.fillAll (juce::Colour (0xfff5f3eb));
        button.paintEntireComponent (g, false);
    }
    // The pixels are read only after the inner scope has destroyed the Graphics, which completes
    // the drawing. The button only borrows the caller's look, and lets go of it here.
    button.setLookAndFeel (nullptr);

    // Halfway down the 54 pixels but near the left edge, where the centred text does not cover the
    // fill.
    PaintedButton result{image.getPixelAt (12, 27), false};

    // The match is exact, so it takes at least one pixel wholly covered by a letter; the blended
    // pixels on the edges of letters do not count. The search stops at the first hit.
    for (int y = 0; y < image.getHeight() && !result.hasTextColour; ++y)
        for (int x = 0; x < image.getWidth() && !result.hasTextColour; ++x)
            result.hasTextColour = image.getPixelAt (x, y).withAlpha (1.0f) == textColour;

    return result;
}

/** LookAndFeel_V4 shades a button's background slightly, so the painted colour is near the set one. */
void expectNear (juce::Colour actual, juce::uint32 expected)
{
    // Each channel may be off by 8 on its own: for a wanted red of 0x32, which is 50, anything
    // from 42 to 58 passes. Alpha is not compared.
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
