// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MeditationView.h"

#include "FakeOutputDevice.h"
#include "FindDialog.h"
#include "MeditationViewProbe.h"
#include "MessagePump.h"
#include "TemporaryHome.h"
#include "ViewImages.h"
#include "ViewOnScreen.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

/** A view in a home of its own. These tests run with no sound server reachable, so no output device
    opens and nothing on the audio side takes a posted command. */
class MeditationViewTest : public ::testing::Test
{
protected:
    // Declared before the view, so destroyed after it. Closing the view writes its preferences,
    // and the home has to exist until that is done, even in a test that never calls close().
    TemporaryHome home;
    // Null until open() and again after close(). Tests that read the window itself, not its
    // controls, go through this pointer.
    std::unique_ptr<ViewWithParts> view;

    // Builds the new view before the pointer lets go of an old one, so a test that opens twice
    // calls close() in between. Otherwise two views would be alive at once, and the old one would
    // save after the new one had loaded.
    MeditationViewProbe open()
    {
        view = std::make_unique<ViewWithParts>();
        return MeditationViewProbe{*view};
    }

    // Destroys the view, which also makes it save its choices. Probes from open() hold references
    // into that view, so none may be used afterwards.
    void close() { view.reset(); }

    // Clicks the way a user does, through the button's own click handling, so a disabled button
    // does not react.
    static void click (juce::Button& button)
    {
        // triggerClick only posts a message, so nothing has happened when it returns. The pump
        // delivers the click before the test reads its effect, and the view's 20 Hz timer may also
        // tick meanwhile.
        button.triggerClick();
        pumpMessagesFor (30);
    }
};

/** The length box's item for a length. */
int lengthItem (int minutes)
{
    // Item ids are positions counted from 1, because a ComboBox uses id 0 for "nothing selected".
    // A length that is not in the list would give an id one past the last item.
    const auto found = std::find (SESSION_LENGTHS.begin(), SESSION_LENGTHS.end(), minutes);
    return static_cast<int> (found - SESSION_LENGTHS.begin()) + 1;
}

// Reads the three sound buttons together, so one comparison shows both that the right button is on
// and that the others are off.
std::array<bool, 3> toggles (const MeditationViewProbe& probe)
{
    return {probe.soundButton (0).getToggleState(), probe.soundButton (1).getToggleState(),
            probe.soundButton (2).getToggleState()};
}

TEST_F (MeditationViewTest, withoutAPreferencesFileTheViewStartsFromTheDefaults)
{
    // Nothing has written to the home yet, so the values below come from the view's own defaults.
    const auto probe = open();

    EXPECT_EQ (toggles (probe), (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ (probe.lengthBox().getText(), "10 minutes");
    EXPECT_EQ (probe.bellBox().getText(), "No bell");
    // Sliders hold whole percents and the control block holds fractions: 50 here is 0.5f in the
    // engine, 60 is 0.6f and 18 is 0.18f.
    EXPECT_EQ (probe.volumeSlider().getValue(), 50.0);
    EXPECT_EQ (probe.reverbSlider().getValue(), 60.0);
    EXPECT_EQ (probe.delaySlider().getValue(), 18.0);

    EXPECT_EQ (probe.engine().sound.load(), 0);
    EXPECT_EQ (probe.engine().minutes.load(), 10);
    EXPECT_EQ (probe.engine().volume.load(), 0.5f);
    EXPECT_EQ (probe.engine().reverb.load(), 0.6f);
    EXPECT_EQ (probe.engine().delay.load(), 0.18f);
    EXPECT_EQ (probe.engine().bells.load(), 0);

    EXPECT_EQ (view->getWidth(), 760);
    EXPECT_EQ (view->getHeight(), 800);
    // Opening alone must not create the file. A first save comes from a reverb or delay change, or
    // from closing.
    EXPECT_FALSE (home.preferencesFile().exists());
}

// One stored preference and what the controls should show for it. A row sets a single key, so the
// columns for the other controls hold their defaults.
struct StoredChoices
{
    const char* name;
    const char* key;
    const char* stored;
    // Used both as the index of the button that is on and as the engine's sound number, counted
    // from 0.
    int chosenSound;
    const char* lengthText;
    double volumeSlider;
    double reverbSlider;
    // Has a default so that only the rows about bells need to spell it out.
    const char* bellText = "No bell";
};

// Bad values are handled in two ways. Sound and volume are pulled to the nearest limit: sound 7
// becomes 2 and volume 1.7 becomes 100%. A length or bell choice that is not offered, and a number
// that is not finite, falls back to the default: 25 minutes becomes 10, not 20 or 30, and an
// infinite volume becomes 50%, not 100%.
const StoredChoices storedChoices[] = {
    {"minutes 25 loads as ten", "minutes", "25", 0, "10 minutes", 50, 60},
    {"minutes 1 loads as ten", "minutes", "1", 0, "10 minutes", 50, 60},
    {"minutes 5", "minutes", "5", 0, "5 minutes", 50, 60},
    {"minutes 15", "minutes", "15", 0, "15 minutes", 50, 60},
    {"minutes 45", "minutes", "45", 0, "45 minutes", 50, 60},
    {"minutes 90", "minutes", "90", 0, "90 minutes", 50, 60},
    {"minutes 0 is no limit", "minutes", "0", 0, "No time limit", 50, 60},
    {"minutes 20", "minutes", "20", 0, "20 minutes", 50, 60},
    {"minutes 30", "minutes", "30", 0, "30 minutes", 50, 60},
    {"minutes not a number", "minutes", "nan", 0, "10 minutes", 50, 60},
    {"sound 7 is the last sound", "sound", "7", 2, "10 minutes", 50, 60},
    {"sound -3 is the first sound", "sound", "-3", 0, "10 minutes", 50, 60},
    {"sound 1", "sound", "1", 1, "10 minutes", 50, 60},
    {"volume 1.7 is full", "volume", "1.7", 0, "10 minutes", 100, 60},
    {"volume -0.2 is silent", "volume", "-0.2", 0, "10 minutes", 0, 60},
    {"volume infinite is the default", "volume", "inf", 0, "10 minutes", 50, 60},
    {"reverb between steps shows the nearest whole percent", "reverb", "0.333", 0, "10 minutes", 50, 33},
    {"bells at start and end", "bells", "ends", 0, "10 minutes", 50, 60, "Start and end"},
    {"bells every 15 minutes", "bells", "15", 0, "10 minutes", 50, 60, "Start, every 15 minutes, end"},
    {"bells not offered ring none", "bells", "7", 0, "10 minutes", 50, 60, "No bell"},
};

TEST_F (MeditationViewTest, storedChoicesShowInTheControls)
{
    for (const auto& row : storedChoices)
    {
        // Names the row in a failure message, since all rows share the same expectations.
        SCOPED_TRACE (row.name);
        juce::StringPairArray values;
        values.set (row.key, row.stored);
        home.writePreferences (values);

        const auto probe = open();
        // Starts with all three false, then turns on the one expected button.
        std::array<bool, 3> expectedToggles{};
        expectedToggles[static_cast<std::size_t> (row.chosenSound)] = true;

        EXPECT_EQ (toggles (probe), expectedToggles);
        EXPECT_EQ (probe.engine().sound.load(), row.chosenSound);
        EXPECT_EQ (probe.lengthBox().getText(), row.lengthText);
        EXPECT_EQ (probe.bellBox().getText(), row.bellText);
        EXPECT_EQ (probe.volumeSlider().getValue(), row.volumeSlider);
        EXPECT_EQ (probe.reverbSlider().getValue(), row.reverbSlider);
        // Closing saves, so it has to happen here, before the next row writes its file and opens
        // its view.
        close();
    }
}

TEST_F (MeditationViewTest, aLoadedAmountStaysAsStoredUntilItsSliderMoves)
{
    juce::StringPairArray values;
    // 0.333 lies between two slider steps: 33.3% shows as 33. If loading wrote the slider's value
    // back, the engine would hold 0.33f.
    values.set ("reverb", "0.333");
    home.writePreferences (values);

    const auto probe = open();
    EXPECT_EQ (probe.engine().reverb.load(), 0.333f);

    // The new position must differ from the 33 already shown, because a slider set to its present
    // value sends no notification.
    probe.reverbSlider().setValue (34.0, juce::sendNotificationSync);
    EXPECT_EQ (probe.engine().reverb.load(), 0.34f);
}

TEST_F (MeditationViewTest, openingTheViewWritesNothingBack)
{
    juce::StringPairArray values;
    values.set ("sound", "1");
    values.set ("minutes", "20");
    values.set ("volume", "0.3");
    values.set ("reverb", "0.5");
    values.set ("delay", "0.25");
    home.writePreferences (values);
    // The whole text is kept for comparison, so that even a rewrite with the same choices in
    // another order or format would be noticed.
    const auto before = home.preferencesFile().loadFileAsString();

    const auto probe = open();
    // Long enough for about two ticks of the 20 Hz timer, so a save made late, and not during
    // construction, would also be caught.
    pumpMessagesFor (100);

    EXPECT_EQ (home.preferencesFile().loadFileAsString(), before);
    EXPECT_EQ (probe.engine().sound.load(), 1);
    EXPECT_EQ (probe.engine().minutes.load(), 20);
    EXPECT_EQ (probe.engine().volume.load(), 0.3f);
    EXPECT_EQ (probe.engine().reverb.load(), 0.5f);
    EXPECT_EQ (probe.engine().delay.load(), 0.25f);
}

TEST_F (MeditationViewTest, theControlsCarryTheirTextsNamesAndTooltips)
{
    const auto probe = open();

    EXPECT_EQ (probe.soundButton (0).getButtonText(), "Still water");
    EXPECT_EQ (probe.soundButton (1).getButtonText(), "Warm light");
    EXPECT_EQ (probe.soundButton (2).getButtonText(), "Night sky");
    for (int i = 0; i < 3; ++i)
    {
        // Buttons with the same non-zero group id under one parent switch each other off. That is
        // what leaves one sound chosen after a click.
        EXPECT_EQ (probe.soundButton (i).getRadioGroupId(), 1);
        EXPECT_TRUE (probe.soundButton (i).getClickingTogglesState());
    }

    EXPECT_EQ (probe.startButton().getButtonText(), "Start");
    // Colours are compared as ARGB numbers with the alpha byte first, so 0xff means fully opaque.
    EXPECT_EQ (probe.startButton().findColour (juce::TextButton::buttonColourId).getARGB(), 0xff32695eu);
    EXPECT_EQ (probe.startButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xffffffffu);
    EXPECT_EQ (probe.speakersButton().getButtonText(), "Choose speakers...");

    EXPECT_EQ (probe.volumeSlider().getName(), "Volume");
    EXPECT_EQ (probe.volumeSlider().getTooltip(), "Move left for quieter sound.");
    EXPECT_EQ (probe.reverbSlider().getName(), "Reverb");
    EXPECT_EQ (probe.reverbSlider().getTooltip(), "Reverb amount. Left is off; right adds more.");
    EXPECT_EQ (probe.delaySlider().getName(), "Delay");
    EXPECT_EQ (probe.delaySlider().getTooltip(), "Delay amount. Left is off; right adds more.");

    for (auto* slider : {&probe.volumeSlider(), &probe.reverbSlider(), &probe.delaySlider()})
    {
        SCOPED_TRACE (slider->getName());
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (slider->getMinimum(), 0.0);
        EXPECT_EQ (slider->getMaximum(), 100.0);
        // A step of 1 over 0 to 100 gives whole percents, which is why a stored 0.333 shows as 33.
        EXPECT_EQ (slider->getInterval(), 1.0);
    }

    EXPECT_EQ (probe.lengthBox().getName(), "Session length");
    const std::vector<juce::String> lengths = {"5 minutes",  "10 minutes", "15 minutes",
                                               "20 minutes", "30 minutes", "45 minutes",
                                               "60 minutes", "90 minutes", "No time limit"};
    ASSERT_EQ (probe.lengthBox().getNumItems(), static_cast<int> (lengths.size()));
    for (int i = 0; i < probe.lengthBox().getNumItems(); ++i)
    {
        EXPECT_EQ (probe.lengthBox().getItemText (i), lengths[static_cast<std::size_t> (i)]);
        // The ids count from 1 in list order. lengthItem() and the tests that select by id depend
        // on this.
        EXPECT_EQ (probe.lengthBox().getItemId (i), i + 1);
    }

    EXPECT_EQ (probe.bellBox().getName(), "Bells");
    const std::vector<juce::String> bells = {"No bell", "Start and end", "Start, every 5 minutes, end",
                                             "Start, every 10 minutes, end", "Start, every 15 minutes, end"};
    ASSERT_EQ (probe.bellBox().getNumItems(), static_cast<int> (bells.size()));
    for (int i = 0; i < probe.bellBox().getNumItems(); ++i)
    {
        EXPECT_EQ (probe.bellBox().getItemText (i), bells[static_cast<std::size_t> (i)]);
        EXPECT_EQ (probe.bellBox().getItemId (i), i + 1);
    }

    // Every choice reads whole in its box, in the box's own font, beside the arrow.
    for (auto* box : {&probe.lengthBox(), &probe.bellBox()})
    {
        // A ComboBox draws its chosen text in a child Label, which the test expects as the first
        // child. The label is narrower than the box because the arrow takes up part of it.
        const auto* label = dynamic_cast<juce::Label*> (box->getChildComponent (0));
        ASSERT_NE (label, nullptr);
        // The label's border is not available to the text, so it is taken off before the widths
        // are compared.
        const auto textArea = label->getBorderSize().subtractedFrom (label->getLocalBounds());
        const auto font = view->getLookAndFeel().getComboBoxFont (*box);
        for (int i = 0; i < box->getNumItems(); ++i)
            EXPECT_LE (widthOfText (font, box->getItemText (i)), static_cast<float> (textArea.getWidth()))
                << box->getItemText (i);
    }

    // Every control draws with the view's look, through the view.
    EXPECT_EQ (&probe.lengthBox().getLookAndFeel(), &view->getLookAndFeel());
    // Checks the type of the look itself. The comparison above would also hold if the view and its
    // boxes all used JUCE's default look.
    EXPECT_NE (dynamic_cast<CalmLook*> (&view->getLookAndFeel()), nullptr);
}

TEST_F (MeditationViewTest, theControlsReadTopToBottomInsideTheWindowWithoutTouching)
{
    const auto probe = open();

    // Kept apart from the other rows because the spacing checks at the end use it again.
    std::vector<juce::Component*> soundRow;
    soundRow.reserve (SOUNDS.size());
    for (int i = 0; i < soundCount; ++i)
        soundRow.push_back (&probe.soundButton (i));

    // From the top: the sounds, then one control per row in the order a session is set up.
    const std::vector<std::vector<juce::Component*>> rows = {
        soundRow,
        {&probe.volumeSlider()},
        {&probe.reverbSlider()},
        {&probe.delaySlider()},
        {&probe.lengthBox(), &probe.bellBox()},
        {&probe.startButton()},
        {&probe.speakersButton()},
    };

    std::vector<juce::Component*> controls;
    // The lowest edge reached by the rows so far. Each control of the next row has to start at or
    // below it.
    int rowTop = 0;
    for (const auto& row : rows)
    {
        // Gathers the deepest edge of this row and replaces rowTop only once the row is finished.
        // That way the length and bell boxes, side by side, are compared with the row above and
        // not with each other.
        int rowBottom = rowTop;
        for (auto* control : row)
        {
            SCOPED_TRACE (control->getName() + " " + control->getTitle());
            const auto bounds = control->getBounds();
            EXPECT_TRUE (control->isVisible());
            EXPECT_EQ (control->getParentComponent(), view.get());
            EXPECT_TRUE (view->getLocalBounds().contains (bounds)) << bounds.toString();
            EXPECT_GE (bounds.getHeight(), 32) << "too small to hit comfortably";
            EXPECT_GE (bounds.getY(), rowTop) << "above the row before";
            rowBottom = std::max (rowBottom, bounds.getBottom());
            controls.push_back (control);
        }
        rowTop = rowBottom;
    }

    // Compares each pair once, across rows and within them. With three sounds there are ten
    // controls and so 45 pairs. Rectangles that merely share an edge do not count as intersecting.
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE (controls[i]->getBounds().intersects (controls[j]->getBounds()))
                << controls[i]->getBounds().toString() << " and " << controls[j]->getBounds().toString();

    // The sound buttons: one row of equal buttons, evenly spaced and centred in the window.
    const auto first = soundRow.front()->getBounds();
    const auto last = soundRow.back()->getBounds();
    // The first gap sets the measure for the rest. With a single button there is no gap to measure
    // and 0 stands in for it.
    const int gap = soundRow.size() > 1 ? soundRow[1]->getX() - first.getRight() : 0;
    for (std::size_t i = 1; i < soundRow.size(); ++i)
    {
        const auto bounds = soundRow[i]->getBounds();
        EXPECT_EQ (bounds.getY(), first.getY());
        EXPECT_EQ (bounds.getWidth(), first.getWidth());
        EXPECT_EQ (bounds.getX() - soundRow[i - 1]->getRight(), gap);
    }
    // The left margin against the right one. One pixel of difference is allowed because an odd
    // remainder cannot be split evenly.
    EXPECT_NEAR (first.getX(), view->getWidth() - last.getRight(), 1);
}

TEST_F (MeditationViewTest, clickingASoundChoosesItAndClickingItAgainKeepsIt)
{
    const auto probe = open();

    click (probe.soundButton (2));
    EXPECT_EQ (probe.engine().sound.load(), 2);
    EXPECT_EQ (toggles (probe), (std::array<bool, 3>{false, false, true}));

    click (probe.soundButton (1));
    EXPECT_EQ (probe.engine().sound.load(), 1);
    EXPECT_EQ (toggles (probe), (std::array<bool, 3>{false, true, false}));

    // Puts in a value that no button stands for. Without it the engine would already hold 1, and
    // the second click on the same button could do nothing and still pass.
    probe.engine().sound.store (-1);
    click (probe.soundButton (1));
    EXPECT_EQ (probe.engine().sound.load(), 1);
    EXPECT_EQ (toggles (probe), (std::array<bool, 3>{false, true, false}));
}

TEST_F (MeditationViewTest, theStartHandlerStopsARunningSessionStartsOtherwiseAndWaitsWhileFinishing)
{
    const auto probe = open();

    // Pairs each session state with the command a press should post. While a session is finishing,
    // a press posts nothing.
    const std::pair<int, int> postsByState[] = {
        {MeditationEngine::idle, MeditationEngine::start},
        {MeditationEngine::running, MeditationEngine::stop},
        {MeditationEngine::finishing, MeditationEngine::none},
        {MeditationEngine::complete, MeditationEngine::start},
    };

    for (const auto& [state, posted] : postsByState)
    {
        SCOPED_TRACE ("state " + juce::String (state));
        probe.engine().sessionState.store (state);
        // Cleared for each state. No audio thread takes commands in this fixture, so a start
        // posted for one row would still be there for the next.
        probe.engine().command.store (MeditationEngine::none);

        // Calls the handler directly instead of clicking. Without a device a timer tick disables
        // Start, and a disabled button would not pass the click on.
        probe.startButton().onClick();

        EXPECT_EQ (probe.engine().command.load(), posted);
        // The handler only posts a command and leaves the state as it was.
        EXPECT_EQ (probe.engine().sessionState.load(), state);
    }
}

TEST_F (MeditationViewTest, movingAControlWritesItsValueIntoTheControlBlock)
{
    const auto probe = open();

    // Synchronous notification runs the view's handler inside setValue, so the engine can be read
    // straight away without pumping messages.
    probe.volumeSlider().setValue (25.0, juce::sendNotificationSync);
    probe.reverbSlider().setValue (30.0, juce::sendNotificationSync);
    probe.delaySlider().setValue (75.0, juce::sendNotificationSync);
    EXPECT_EQ (probe.engine().volume.load(), 0.25f);
    EXPECT_EQ (probe.engine().reverb.load(), 0.3f);
    EXPECT_EQ (probe.engine().delay.load(), 0.75f);

    // Each length differs from the one before it, and the first differs from the default of 10.
    // Selecting the item already chosen sends no change, so 10 can be tested only after another
    // length.
    for (const int minutes : {0, 20, 90, 5, 45, 10})
    {
        SCOPED_TRACE ("length " + juce::String (minutes));
        probe.lengthBox().setSelectedId (lengthItem (minutes), juce::sendNotificationSync);
        EXPECT_EQ (probe.engine().minutes.load(), minutes);
    }

    // The bell choice is the item id less one: item 3 is choice 2. "No bell", item 1, comes last
    // because it is selected at the start and choosing it first would change nothing.
    for (const auto& [id, choice] : {std::pair{3, 2}, {2, 1}, {5, 4}, {1, 0}})
    {
        SCOPED_TRACE ("bells item " + juce::String (id));
        probe.bellBox().setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (probe.engine().bells.load(), choice);
    }
}

TEST_F (MeditationViewTest, onlyTheReverbAndDelaySlidersWriteTheFileBeforeTheViewCloses)
{
    const auto probe = open();

    probe.volumeSlider().setValue (25.0, juce::sendNotificationSync);
    click (probe.soundButton (2));
    probe.lengthBox().setSelectedId (lengthItem (30), juce::sendNotificationSync);
    probe.bellBox().setSelectedId (4, juce::sendNotificationSync);
    // Gives a delayed save time to show itself before the file is looked for.
    pumpMessagesFor (50);
    EXPECT_FALSE (home.preferencesFile().exists())
        << "volume, sound, length and bells are kept until closing";

    probe.reverbSlider().setValue (40.0, juce::sendNotificationSync);
    auto stored = home.readPreferences();
    // Moving one of the two sliders stores both amounts and nothing else, although volume, sound,
    // length and bells have changed by now too.
    EXPECT_EQ (stored.getAllKeys(), juce::StringArray ({"reverb", "delay"}));
    // The stored text carries the float's value. 0.4f widened to double is about 0.400000006,
    // which is not close enough to the double 0.4 for this comparison, so the expected value goes
    // through float as well.
    EXPECT_DOUBLE_EQ (stored["reverb"].getDoubleValue(), static_cast<double> (0.4f));
    EXPECT_DOUBLE_EQ (stored["delay"].getDoubleValue(), static_cast<double> (0.18f));

    probe.delaySlider().setValue (10.0, juce::sendNotificationSync);
    stored = home.readPreferences();
    // Still two keys: the delay's save replaces the earlier values and leaves the other choices
    // waiting for the close.
    EXPECT_EQ (stored.size(), 2);
    EXPECT_DOUBLE_EQ (stored["delay"].getDoubleValue(), static_cast<double> (0.1f));

    close();

    stored = home.readPreferences();
    // Closing adds sound, minutes, volume and bells to the two keys already there.
    EXPECT_EQ (stored.size(), 6);
    EXPECT_EQ (stored["sound"], "2");
    EXPECT_EQ (stored["minutes"], "30");
    // Bells are stored by their interval in minutes, not by item: item 4 rings every 10 minutes
    // and is stored as "10".
    EXPECT_EQ (stored["bells"], "10");
    EXPECT_DOUBLE_EQ (stored["volume"].getDoubleValue(), static_cast<double> (0.25f));
    EXPECT_DOUBLE_EQ (stored["reverb"].getDoubleValue(), static_cast<double> (0.4f));
    EXPECT_DOUBLE_EQ (stored["delay"].getDoubleValue(), static_cast<double> (0.1f));
}

TEST_F (MeditationViewTest, closingTheViewStoresTheControlBlockAsItStands)
{
    const auto probe = open();
    // Written past the controls, so the buttons and the length box still show the defaults. If
    // closing read its values from the controls, it would store sound 0 and 10 minutes.
    probe.engine().sound.store (1);
    probe.engine().minutes.store (0);
    // An eighth is exact in binary, so the stored text is plainly "0.125" and can be compared as
    // text.
    probe.engine().volume.store (0.125f);
    probe.bellBox().setSelectedId (3, juce::sendNotificationSync);
    close();

    const auto stored = home.readPreferences();
    EXPECT_EQ (stored["sound"], "1");
    EXPECT_EQ (stored["minutes"], "0");
    EXPECT_EQ (stored["volume"], "0.125");
    EXPECT_EQ (stored["bells"], "5");

    // A new probe is needed, since the first one refers to the closed view. Reading the same
    // values back shows that loading understands what closing wrote.
    const auto reopened = open();
    EXPECT_EQ (toggles (reopened), (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ (reopened.lengthBox().getText(), "No time limit");
    EXPECT_EQ (reopened.engine().volume.load(), 0.125f);
    EXPECT_EQ (reopened.bellBox().getText(), "Start, every 5 minutes, end");
    // The stored "5" turns back into choice 2, the one item 3 stands for.
    EXPECT_EQ (reopened.engine().bells.load(), 2);
}

TEST_F (MeditationViewTest, aPreferencesFileThatCannotBeReadIsKeptAsideAndTheChoicesAreSavedAgain)
{
    // The VALUE tag is never closed, so the text does not parse as XML, even though a sound of 2
    // can be made out in it.
    const juce::String unreadable (
        "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"sound\" val=\"2\"\n");
    home.writePreferences (unreadable);

    const auto probe = open();
    // The default, not the 2 in the broken text: nothing is picked out of a file that fails to
    // parse.
    EXPECT_EQ (probe.engine().sound.load(), 0);
    probe.reverbSlider().setValue (10.0, juce::sendNotificationSync);
    close();

    // The copy has to match the broken text exactly, so that whatever it held can still be
    // recovered after the new save.
    EXPECT_EQ (home.preferencesFolder().getChildFile ("Quenari.settings.damaged").loadFileAsString(),
               unreadable);
    const auto stored = home.readPreferences();
    EXPECT_NEAR (stored["reverb"].getDoubleValue(), 0.1, 1e-6);
    EXPECT_EQ (stored["sound"], "0");
    // Having no bells is stored as a word, whereas the interval choices are stored as numbers.
    EXPECT_EQ (stored["bells"], "none");
    EXPECT_EQ (stored.size(), 6);
}

TEST_F (MeditationViewTest, keysTheViewDoesNotKnowSurviveItsSaves)
{
    juce::StringPairArray values;
    // This value is itself XML, which JUCE's properties file writes as a child element instead of
    // as an escaped attribute.
    values.set ("window", "<state open=\"1\"/>");
    values.set ("sound", "2");
    values.set ("accent", "moss");
    home.writePreferences (values);

    const auto probe = open();
    probe.reverbSlider().setValue (10.0, juce::sendNotificationSync);
    // Checked after the slider's save and again after closing, because the two saves write
    // different sets of keys.
    EXPECT_EQ (home.readPreferences()["accent"], "moss");
    close();

    const auto stored = home.readPreferences();
    EXPECT_EQ (stored["accent"], "moss");
    EXPECT_EQ (stored["sound"], "2");
    // Kept are window, sound and accent; added are minutes, bells, volume, reverb and delay. Sound
    // was in the file already, so it is not counted twice.
    EXPECT_EQ (stored.size(), 8) << "three kept, five added";
    const auto root = juce::parseXML (home.preferencesFile());
    ASSERT_NE (root, nullptr);
    // Looks for the element in its raw form. Had it been saved as escaped text, its angle brackets
    // would be entities and this search would find nothing.
    EXPECT_NE (root->toString().indexOf ("<state open=\"1\"/>"), -1);
}

TEST_F (MeditationViewTest, aPreferencesPathThatCannotBeWrittenNeitherStopsOpeningNorClosing)
{
    // A folder where the file should be, and a plain file where its folder should be.
    for (const bool folderInPlaceOfFile : {true, false})
    {
        SCOPED_TRACE (folderInPlaceOfFile ? "a folder in place of the file"
                                          : "a file in place of the folder");
        // A home for each case, so the obstacle left by one does not reach the next. It lives to
        // the end of the pass, after close() has tried to save.
        const TemporaryHome ownHome;

        if (folderInPlaceOfFile)
            ownHome.preferencesFile().createDirectory();
        else
            ownHome.preferencesFolder().replaceWithText ("not a folder");

        const auto probe = open();
        EXPECT_EQ (probe.engine().minutes.load(), 10);
        // A reverb change tries to save at once and close() tries again, so both ways of saving
        // meet the obstacle.
        probe.reverbSlider().setValue (10.0, juce::sendNotificationSync);
        close();

        // The obstacle must still be what it was. Removing the folder or the plain file to make
        // room for the preferences would fail here.
        EXPECT_EQ (ownHome.preferencesFile().isDirectory(), folderInPlaceOfFile);
        EXPECT_EQ (ownHome.preferencesFolder().existsAsFile(), !folderInPlaceOfFile);
    }
}

TEST_F (MeditationViewTest, withoutADeviceStartIsDisabledAfterTheFirstTick)
{
    const auto probe = open();
    // The whole test rests on no device having opened. If one had, Start would rightly stay
    // enabled.
    ASSERT_FALSE (probe.hasDevice());

    EXPECT_TRUE (probe.startButton().isEnabled()) << "before the first tick";
    EXPECT_EQ (probe.startButton().getButtonText(), "Start");

    // Waits for the view's real timer instead of calling tick(), so this also shows that the timer
    // is running.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !probe.startButton().isEnabled(); }, 10000))
        << "the 20 Hz timer should disable Start";
    EXPECT_EQ (probe.startButton().getButtonText(), "Start");
    EXPECT_TRUE (showsText (paintView (*view), "Choose speakers to begin", {40, 240, 680, 36}, 23.0f,
                            headingColour, 32));
}

TEST_F (MeditationViewTest, theTimerSetsTheStartButtonsTextFromTheState)
{
    const auto probe = open();

    const std::pair<int, const char*> textByState[] = {
        {MeditationEngine::running, "Stop"},
        {MeditationEngine::finishing, "Finishing..."},
        {MeditationEngine::complete, "Start"},
        {MeditationEngine::idle, "Start"},
    };

    for (const auto& [state, text] : textByState)
    {
        SCOPED_TRACE ("state " + juce::String (state));
        probe.engine().sessionState.store (state);
        // The button's text follows the state at a tick, not at the moment the state is stored.
        probe.tick();
        EXPECT_EQ (probe.startButton().getButtonText(), text);
        // Disabled in each state, since there is no output device to play on.
        EXPECT_FALSE (probe.startButton().isEnabled());
    }
}

/** A view whose output is the fake sound server, so that a test plays a session block by block, much
    faster than it would last. */
class MeditationViewOnFakeOutput : public MeditationViewTest
{
protected:
    // Members of a derived fixture are destroyed before those of its base, so this server would go
    // before the view. The destructor below closes the view while the server still exists.
    FakeSoundServer server;

    // The view's device works on the server, so the view closes first.
    ~MeditationViewOnFakeOutput() override { close(); }

    MeditationViewProbe openOnFakeOutput()
    {
        const auto probe = open();
        // The type has to be registered before it can be selected by name; the device manager
        // ignores a name it does not know.
        probe.deviceManager().addAudioDeviceType (std::make_unique<FakeOutputType> (server));
        probe.deviceManager().setCurrentAudioDeviceType ("Fake", true);
        return probe;
    }

    // Plays sound without running the message loop, so the timer does not fire meanwhile. Tests
    // call tick() afterwards to bring the button up to date.
    void play (double seconds)
    {
        // Rounded up, so that at least the time asked for is played. If a block held 512 samples
        // at 48000 a second, 0.1 seconds would be 9.375 blocks and 10 would be delivered.
        const auto blocks =
            static_cast<int> (std::ceil (seconds * FakeSoundServer::sampleRate / FakeSoundServer::blockSize));
        for (int i = 0; i < blocks; ++i)
            server.deliverBlock();
    }
};

TEST_F (MeditationViewOnFakeOutput, noTimeLimitChosenWhileASessionFadesOutOffersStopAgainAndStopEndsIt)
{
    const auto probe = openOnFakeOutput();
    ASSERT_TRUE (probe.hasDevice());
    // A one-minute session, which the length box does not offer, keeps the test short.
    probe.engine().minutes.store (1);

    click (probe.startButton());
    // Ten seconds before the end of the 60 second session, which is already inside its closing
    // fade.
    play (50.0);
    probe.tick();
    ASSERT_EQ (probe.startButton().getButtonText(), "Finishing...");
    ASSERT_FALSE (probe.startButton().isEnabled());

    // Without a limit there is no end to fade towards, so the session should go back to running
    // instead of finishing.
    probe.lengthBox().setSelectedId (lengthItem (0), juce::sendNotificationSync);
    // The engine takes up the new length as it processes blocks, so a little sound has to be
    // played before the tick can show it.
    play (0.1);
    probe.tick();
    EXPECT_EQ (probe.startButton().getButtonText(), "Stop");
    EXPECT_TRUE (probe.startButton().isEnabled());
    EXPECT_TRUE (
        showsText (paintView (*view), "Take your time", {40, 240, 680, 36}, 23.0f, headingColour, 32));

    click (probe.startButton());
    play (0.1);
    probe.tick();
    EXPECT_EQ (probe.startButton().getButtonText(), "Finishing...");

    // Longer than the fade after a stop. A session stopped by hand ends as idle, not as complete.
    play (3.0);
    probe.tick();
    EXPECT_EQ (probe.engine().sessionState.load(), MeditationEngine::idle);
    EXPECT_EQ (probe.startButton().getButtonText(), "Start");
    EXPECT_TRUE (probe.startButton().isEnabled());
}

TEST_F (MeditationViewTest, theStatusLineIsPaintedForEachState)
{
    const auto probe = open();
    // Ten minutes are 600 seconds, so one second in leaves 599, shown as 9:59.
    probe.engine().minutes.store (10);

    struct Row
    {
        int state;
        double elapsed;
        const char* text;
    };

    const Row rows[] = {
        {MeditationEngine::idle, 0.0, "Choose speakers to begin"},
        {MeditationEngine::running, 1.0, "9:59 remaining"},
        {MeditationEngine::finishing, 590.0, "Fading gently..."},
        {MeditationEngine::complete, 600.0, "Your session is complete"},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // The state and the time are stored without a call to tick(), so the painting has to take
        // them from the engine itself.
        probe.engine().sessionState.store (row.state);
        probe.engine().elapsedSeconds.store (row.elapsed);
        // Only the rows above the "Choose a sound" title are the status line's alone.
        EXPECT_TRUE (showsText (paintView (*view), row.text, {40, 240, 680, 36}, 23.0f, headingColour, 32));
    }
}

TEST_F (MeditationViewTest, theTitlesAndPercentagesArePaintedBesideTheControls)
{
    const auto probe = open();
    // The two ends of the range and a value between them. All three differ, so a percentage
    // painted beside the wrong slider would be caught.
    probe.volumeSlider().setValue (0.0, juce::sendNotificationSync);
    probe.reverbSlider().setValue (100.0, juce::sendNotificationSync);
    probe.delaySlider().setValue (37.0, juce::sendNotificationSync);

    const auto picture = paintView (*view);

    EXPECT_TRUE (showsText (picture, "Quenari", {40, 25, 680, 50}, 34.0f, headingColour));
    EXPECT_TRUE (showsText (picture, "0%", {641, 386, 72, 42}, 20.0f, quietColour));
    EXPECT_TRUE (showsText (picture, "100%", {641, 457, 72, 44}, 20.0f, quietColour));
    EXPECT_TRUE (showsText (picture, "37%", {641, 517, 72, 44}, 20.0f, quietColour));
    EXPECT_TRUE (showsText (picture, "Volume", {45, 385, 100, 44}, 22.0f, headingColour));
    EXPECT_TRUE (showsText (picture, "Quiet", {140, 430, 80, 26}, 17.0f, quietColour));
    EXPECT_TRUE (showsText (picture, "Louder", {558, 430, 82, 26}, 17.0f, quietColour));
    EXPECT_TRUE (showsText (picture, "Reverb", {45, 457, 115, 44}, 22.0f, headingColour));
    EXPECT_TRUE (showsText (picture, "Delay", {45, 517, 115, 44}, 22.0f, headingColour));
    EXPECT_TRUE (showsText (picture, "Session length", {52, 561, 260, 24}, 18.0f, quietColour));
    EXPECT_TRUE (showsText (picture, "Bells", {328, 561, 380, 24}, 18.0f, quietColour));
}

TEST_F (MeditationViewTest, theNameAndTheSubtitleAreJucesOwnTextsAtEveryScaleAndEveryPaint)
{
    open();
    // Down to the row above the halo's top at rest.
    const juce::Rectangle<int> aboveTheHalo{0, 0, 760, 102};

    // Scale 1 comes round again after 2, so anything kept from painting at one scale and reused at
    // another would show as a difference.
    for (const auto scale : {1.0f, 2.0f, 1.0f, 1.5f})
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        // Both pictures come from this one function with the same size, scale and crop, so they
        // can differ only in what draw does.
        const auto pictureAt = [scale, aboveTheHalo] (const std::function<void (juce::Graphics&)>& draw)
        {
            juce::Image image (juce::Image::RGB, juce::roundToInt (760 * scale),
                               juce::roundToInt (800 * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            draw (g);
            return image.getClippedImage (aboveTheHalo.toFloat()
                                              .transformedBy (juce::AffineTransform::scale (scale))
                                              .getSmallestIntegerContainer());
        };

        // Calls paint directly, which draws the view's own picture without its child controls.
        const auto painted = pictureAt ([this] (juce::Graphics& g) { view->paint (g); });
        const auto expected = pictureAt (
            [] (juce::Graphics& g)
            {
                // The background goes first because the soft edges of the letters blend with
                // whatever is beneath them.
                g.fillAll (viewBackground);
                g.setColour (headingColour);
                g.setFont (calmFont (34.0f));
                g.drawText ("Quenari", 40, 25, 680, 50, juce::Justification::centred, true);
                g.setColour (quietColour);
                g.setFont (calmFont (20.0f));
                g.drawText ("A quiet moment, just for you.", 40, 80, 680, 30, juce::Justification::centred,
                            true);
            });

        EXPECT_TRUE (samePixels (painted, expected));
    }
}

TEST_F (MeditationViewTest, atRestTheCircleIsADiscOf48WithinAHaloOf63)
{
    const auto probe = open();

    // Running is left out, because the circle then changes size with the clock.
    for (const auto state : {MeditationEngine::idle, MeditationEngine::finishing, MeditationEngine::complete})
    {
        SCOPED_TRACE ("state " + juce::String (state));
        probe.engine().sessionState.store (state);
        const auto picture = paintView (*view);

        EXPECT_EQ (picture.getPixelAt (5, 5), viewBackground);
        EXPECT_EQ (picture.getPixelAt (755, 795), viewBackground);
        // The circle's centre: x is half of the 760 wide window. The points to either side stay
        // two pixels or more from the radii 48 and 63, where edge pixels are blended: 46 is disc,
        // 50 and 61 are halo, 65 is background.
        EXPECT_EQ (picture.getPixelAt (380, 166), discColour);
        EXPECT_EQ (picture.getPixelAt (380 - 46, 166), discColour);
        EXPECT_EQ (picture.getPixelAt (380 + 46, 166), discColour);
        EXPECT_EQ (picture.getPixelAt (380 + 50, 166), haloColour);
        EXPECT_EQ (picture.getPixelAt (380 - 51, 166), haloColour);
        EXPECT_EQ (picture.getPixelAt (380 + 61, 166), haloColour);
        EXPECT_EQ (picture.getPixelAt (380 + 65, 166), viewBackground);
        EXPECT_EQ (picture.getPixelAt (380 - 66, 166), viewBackground);
        EXPECT_NEAR (runOfColourRightOfCentre (picture, discColour), 48, 1);
        // Starts one pixel beyond the disc's radius to skip the blended edge, which leaves 63 - 49
        // = 14 pixels of halo.
        EXPECT_NEAR (runOfColourRightOfCentre (picture, haloColour, 380 + 49), 63 - 49, 1);
    }
}

TEST_F (MeditationViewTest, whileRunningTheCircleBreathesBetween48And58WithTheClock)
{
    const auto probe = open();
    probe.engine().sessionState.store (MeditationEngine::running);

    // The sine runs from -1 to 1 and is moved to 0 to 1, which gives radii from 48 to 58, and 53
    // where the sine is 0. One breath takes 2π / 0.00065, about 9.7 seconds.
    const auto radiusAt = [] (double milliseconds)
    { return 48.0 + 10.0 * (std::sin (milliseconds * 0.00065) + 1.0) / 2.0; };

    for (int paint = 0; paint < 8; ++paint)
    {
        // The view reads the clock somewhere during the painting, so reading it before and after
        // encloses the moment it used.
        const auto before = juce::Time::getMillisecondCounterHiRes();
        const auto picture = paintView (*view);
        const auto after = juce::Time::getMillisecondCounterHiRes();

        // The circle may be growing or shrinking, so either reading can give the smaller radius.
        const auto lowest = std::min (radiusAt (before), radiusAt (after));
        const auto highest = std::max (radiusAt (before), radiusAt (after));
        const auto disc = runOfColourRightOfCentre (picture, discColour);

        SCOPED_TRACE ("painted disc " + juce::String (disc) + ", expected " + juce::String (lowest) + ".." +
                      juce::String (highest));
        EXPECT_GE (disc, 47);
        EXPECT_LE (disc, 58);
        // One pixel less is accepted because the blended pixel at the disc's edge does not have
        // the disc's exact colour.
        EXPECT_GE (disc, std::floor (lowest) - 1.0);
        EXPECT_LE (disc, std::ceil (highest));
        // One pixel beyond the largest disc must be halo at any moment of the breath, and 74
        // pixels out must be background.
        EXPECT_EQ (picture.getPixelAt (380 + 59, 166), haloColour);
        EXPECT_EQ (picture.getPixelAt (380 + 74, 166), viewBackground);

        // Lets the clock move on between pictures. At its fastest the radius changes by about half
        // a pixel in 150 ms.
        pumpMessagesFor (150);
    }
}

TEST_F (MeditationViewTest, chooseSpeakersOpensAModalDeviceSelectorThatEscapeCloses)
{
    const auto probe = open();

    click (probe.speakersButton());
    juce::DialogWindow* dialog = nullptr;
    // The dialog appears through the message loop, so the test pumps until it is found and keeps
    // the pointer for the checks below.
    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return (dialog = findDialog ("Choose speakers")) != nullptr; }, 10000));

    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_EQ (dialog->getBackgroundColour().getARGB(), 0xfff5f3ebu);
    // Without a parent component it is a window of its own on the desktop, not a panel inside the
    // view.
    EXPECT_EQ (dialog->getParentComponent(), nullptr);

    auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (dialog->getContentComponent());
    ASSERT_NE (selector, nullptr);
    // The selector works on the view's own device manager, so a choice made in the dialog changes
    // the output the session plays on.
    EXPECT_EQ (&selector->deviceManager, &probe.deviceManager());
    EXPECT_EQ (dynamic_cast<CalmLook*> (&selector->getLookAndFeel()), nullptr)
        << "the dialog has a look of its own, not the view's";

    // The key goes where the keyboard would deliver it: to the dialog window as a component.
    EXPECT_TRUE (
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The dialog is hidden at once but deleted later from the message loop. After the next wait
    // the pointer must not be used.
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_TRUE (pumpMessagesUntil ([] { return findDialog ("Choose speakers") == nullptr; }, 10000))
        << "a closed dialog deletes itself";
}

TEST_F (MeditationViewTest, aDialogStillOpenWhenTheViewClosesIsClosedWithIt)
{
    const auto probe = open();

    click (probe.speakersButton());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return findDialog ("Choose speakers") != nullptr; }, 10000));

    close();
    // The test pumps no messages after closing, so the dialog has to be gone by the time the
    // view's destruction returns.
    EXPECT_EQ (findDialog ("Choose speakers"), nullptr);
}

/** The view's output on the fake server, left idle with its own timer running until it is parked. */
class MeditationViewParked : public MeditationViewOnFakeOutput
{
protected:
    // Waits out the real grace period, so every test that uses it takes at least that long. It
    // returns with no device open and the button already refreshed.
    MeditationViewProbe openAndPark()
    {
        const auto probe = openOnFakeOutput();
        // EXPECT and not ASSERT, because this method returns a value and a fatal assertion can
        // only leave a void function.
        EXPECT_TRUE (probe.hasDevice());
        // The device goes on calling back as it waits, or the watchdog would take it for stalled.
        EXPECT_TRUE (pumpMessagesUntil (
            [&]
            {
                server.deliverBlock();
                return probe.isParked();
            },
            OutputParking::graceMs + 15000.0));
        probe.tick();
        return probe;
    }

    /** The combo box of the speakers dialog that lists the fake outputs. */
    static juce::ComboBox* outputList (juce::Component& component)
    {
        // Recognises the list by one of its items. A box without that item is not returned, and
        // the search goes on into its children.
        if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
            for (int i = 0; i < box->getNumItems(); ++i)
                if (box->getItemText (i) == "Fake headphones")
                    return box;

        // Searches depth first and stops at the first match, so nested panels of the selector are
        // covered too.
        for (auto* child : component.getChildren())
            if (auto* box = outputList (*child))
                return box;

        return nullptr;
    }
};

TEST_F (MeditationViewParked, aParkedOutputKeepsTheViewReadyAndStartPlaysTheSessionOnIt)
{
    const auto probe = openAndPark();
    // Parked and without a speaker look alike in the device manager, as neither has a current
    // device. Only the parked view keeps Start enabled.
    ASSERT_FALSE (probe.hasDevice());
    EXPECT_TRUE (probe.startButton().isEnabled());
    EXPECT_TRUE (
        showsText (paintView (*view), "Ready when you are", {40, 240, 680, 36}, 23.0f, headingColour, 32));

    click (probe.startButton());
    // The click alone has to reopen the device. Blocks can reach the engine only after that.
    ASSERT_TRUE (probe.hasDevice());
    play (0.1);
    probe.tick();
    EXPECT_EQ (probe.engine().sessionState.load(), MeditationEngine::running);
    EXPECT_EQ (probe.startButton().getButtonText(), "Stop");
}

TEST_F (MeditationViewParked, aPressIsAnsweredBeforeTheDeviceStartsSoASecondPressStops)
{
    const auto probe = openAndPark();
    // No time limit, so that the status line reads "Take your time" instead of a countdown.
    probe.engine().minutes.store (0);

    // No block is delivered between the presses: the reopened device has not started yet.
    click (probe.startButton());
    // The engine has had no block yet and has not taken the start, so the "Stop" shown here
    // reflects the press itself.
    probe.tick();
    EXPECT_EQ (probe.startButton().getButtonText(), "Stop");
    EXPECT_EQ (view->summary().state, MeditationEngine::running) << "as the desktop's player controls see it";
    EXPECT_TRUE (
        showsText (paintView (*view), "Take your time", {40, 240, 680, 36}, 23.0f, headingColour, 32));

    click (probe.startButton());
    play (1.0);
    probe.tick();
    EXPECT_EQ (probe.engine().sessionState.load(), MeditationEngine::idle) << "the session never began";
    EXPECT_EQ (probe.startButton().getButtonText(), "Start");
    EXPECT_TRUE (
        showsText (paintView (*view), "Ready when you are", {40, 240, 680, 36}, 23.0f, headingColour, 32));
}

TEST_F (MeditationViewParked, aSecondPressOnceTheEngineHasTakenTheStartFadesTheSessionOut)
{
    const auto probe = openAndPark();

    click (probe.startButton());
    // These blocks let the engine take the start. Without them the second press would withdraw a
    // session that has not begun, as in the test before this one.
    play (0.1);
    click (probe.startButton());
    // The stop also needs blocks to take effect, but few enough that the fade is still going on
    // when the state is read.
    play (0.1);
    probe.tick();
    EXPECT_EQ (probe.engine().sessionState.load(), MeditationEngine::finishing);
    EXPECT_EQ (probe.startButton().getButtonText(), "Finishing...");
}

TEST_F (MeditationViewParked, anOutputThatCannotBeReopenedAtStartLeavesNoDeviceUntilTheServerIsBack)
{
    const auto probe = openAndPark();
    // Taken down after parking, so that the failure comes when the press tries to reopen the
    // output.
    server.up = false;

    click (probe.startButton());
    probe.tick();
    EXPECT_FALSE (probe.hasDevice());
    // A start left waiting would begin to play unasked once a device returned, so a failed
    // reopening has to clear it.
    EXPECT_EQ (probe.engine().command.load(), MeditationEngine::none) << "no session waits for a device";
    EXPECT_FALSE (probe.startButton().isEnabled());
    EXPECT_TRUE (showsText (paintView (*view), "Choose speakers to begin", {40, 240, 680, 36}, 23.0f,
                            headingColour, 32));

    server.up = true;
    // Nothing is clicked here: pumping messages is enough for the view to get its device back.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.hasDevice(); }, 10000.0))
        << "the default output is tried again";
    probe.tick();
    EXPECT_TRUE (probe.startButton().isEnabled());
    EXPECT_EQ (probe.engine().sessionState.load(), MeditationEngine::idle);
}

TEST_F (MeditationViewParked, theSpeakersDialogOpensAParkedOutputAndWhatItChoosesPlaysTheNextSession)
{
    const auto probe = openAndPark();

    click (probe.speakersButton());
    EXPECT_TRUE (probe.hasDevice()) << "the dialog shows the device in use";
    juce::DialogWindow* dialog = nullptr;
    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return (dialog = findDialog ("Choose speakers")) != nullptr; }, 10000));
    auto* outputs = outputList (*dialog);
    ASSERT_NE (outputs, nullptr);
    // Confirms the starting choice, so that selecting the headphones below is a real change and
    // sends a notification.
    EXPECT_EQ (outputs->getText(), "Fake output");

    outputs->setSelectedItemIndex (
        juce::StringArray (FakeOutputType::outputNames()).indexOf ("Fake headphones"),
        juce::sendNotificationSync);
    // The device has already been switched, because the selection notified synchronously. This is
    // fatal on failure, since the rest of the test is about the new device.
    ASSERT_EQ (probe.deviceManager().getCurrentAudioDevice()->getName(), "Fake headphones");

    // Open past the grace period: the dialog still shows a device that is open.
    const auto until = juce::Time::getMillisecondCounterHiRes() + OutputParking::graceMs + 500.0;
    // Ends by the clock in its condition, 500 ms past the grace period. The pump's own limit is
    // longer and only guards against hanging.
    pumpMessagesUntil (
        [&]
        {
            server.deliverBlock();
            return juce::Time::getMillisecondCounterHiRes() >= until;
        },
        OutputParking::graceMs + 5000.0);
    EXPECT_TRUE (probe.hasDevice());

    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            // Blocks go on being delivered while waiting, so the device parks for being idle and
            // is not mistaken for a stalled one.
            server.deliverBlock();
            return probe.isParked();
        },
        OutputParking::graceMs + 15000.0))
        << "once the dialog is closed, the grace period applies again";

    click (probe.startButton());
    ASSERT_TRUE (probe.hasDevice());
    // Parking must remember the output that was chosen. Reopening the default would give "Fake
    // output" here.
    EXPECT_EQ (probe.deviceManager().getCurrentAudioDevice()->getName(), "Fake headphones");
}

} // namespace
