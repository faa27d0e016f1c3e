// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MeditationView.h"

#include "FakeOutputDevice.h"
#include "FindDialog.h"
#include "MeditationViewProbe.h"
#include "OpenFakeDevice.h"
#include "TemporaryHome.h"
#include "ViewImages.h"
#include "ViewOnScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

const juce::KeyPress tab (juce::KeyPress::tabKey);
const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress space (juce::KeyPress::spaceKey);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);
const juce::KeyPress left (juce::KeyPress::leftKey);
const juce::KeyPress right (juce::KeyPress::rightKey);
const juce::KeyPress up (juce::KeyPress::upKey);
const juce::KeyPress down (juce::KeyPress::downKey);

juce::String describe (const juce::Component* c)
{
    if (c == nullptr)
        return "nothing";
    if (auto* button = dynamic_cast<const juce::Button*> (c))
        return "\"" + button->getButtonText() + "\"";
    return c->getName().isNotEmpty() ? c->getName() : juce::String ("an unnamed component");
}

/** A view in a window of its own that the window system has given the keyboard's focus, as a window
    manager gives it to a window that opens, with an output device the test opens and closes. The fake
    device delivers a block only at the test's ticks, and the view's own timer is stopped, so neither
    the engine nor the device's watchdog moves what the test sets. */
class Keyboard : public ::testing::Test
{
protected:
    TemporaryHome home;
    FakeSoundServer server;
    std::unique_ptr<ViewWithParts> view = std::make_unique<ViewWithParts>();
    MeditationViewProbe probe{*view};
    std::unique_ptr<ViewOnScreen> screen;

    void SetUp() override
    {
        probe.stopTimer();
        probe.deviceManager().addAudioDeviceType (std::make_unique<FakeOutputType> (server));
        openDevice();
        tick();
        screen = std::make_unique<ViewOnScreen> (*view);
        ASSERT_TRUE (screen->isOpen());
        view->getPeer()->grabFocus();
        // The window's focus event may already sit in Xlib's queue, where the message loop only looks
        // when more comes from the X server: a paint brings more.
        ASSERT_TRUE (pumpMessagesUntil (
            [&]
            {
                screen->settle();
                return focused() != nullptr;
            },
            20000));
    }

    void TearDown() override { screen.reset(); }

    void openDevice() { openFakeDevice (probe); }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    /** A key pressed and let go, as the window system delivers it to the window. */
    void press (const juce::KeyPress& key)
    {
        auto* peer = view->getPeer();
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (key);
        peer->handleKeyUpOrDown (false);
    }

    /** One tick of the view's timer, with a block from the device first, as a playing device gives
        between two ticks. */
    void tick()
    {
        server.deliverBlock();
        probe.tick();
    }

    void setState (int state)
    {
        probe.engine().sessionState.store (state);
        tick();
    }

    /** Every control, sorted as a reader meets them on the screen: by row from the top, then from the
        left. */
    std::vector<juce::Component*> controlsAsRead() const
    {
        std::vector<juce::Component*> controls = {
            &probe.speakersButton(), &probe.startButton(),  &probe.bellBox(),      &probe.lengthBox(),
            &probe.delaySlider(),    &probe.reverbSlider(), &probe.volumeSlider(),
        };
        for (int i = soundCount; --i >= 0;)
            controls.push_back (&probe.soundButton (i));

        std::sort (controls.begin(), controls.end(),
                   [] (const juce::Component* a, const juce::Component* b)
                   {
                       const auto sameRow =
                           a->getBounds().getVerticalRange().intersects (b->getBounds().getVerticalRange());
                       return sameRow ? a->getX() < b->getX() : a->getY() < b->getY();
                   });
        return controls;
    }

    /** Whether the ring the view draws around the focused control has caught up with the focus. */
    bool ringAround (const juce::Component& control) const
    {
        const auto ring = probe.focusRing().getBounds();
        return probe.focusRing().isVisible() && ring.contains (control.getBounds().getCentre()) &&
               ring.getHorizontalRange().contains (control.getBounds().getHorizontalRange());
    }
};

TEST_F (Keyboard, startHasTheFocusWhenTheWindowIsGivenIt)
{
    EXPECT_EQ (focused(), &probe.startButton()) << "the focus is on " << describe (focused());
}

TEST_F (Keyboard, tabAndShiftTabReachEveryControlInReadingOrderAndGoRoundTheEnds)
{
    const auto controls = controlsAsRead();
    const auto startsAt = std::find (controls.begin(), controls.end(), &probe.startButton());
    ASSERT_NE (startsAt, controls.end());
    probe.startButton().grabKeyboardFocus();
    ASSERT_EQ (focused(), &probe.startButton());

    const auto count = static_cast<int> (controls.size());
    const auto start = static_cast<int> (startsAt - controls.begin());

    // Twice round, so that both ends are passed in both directions.
    for (int i = 1; i <= 2 * count; ++i)
    {
        press (tab);
        const auto* expected = controls[static_cast<std::size_t> ((start + i) % count)];
        EXPECT_EQ (focused(), expected)
            << "Tab " << i << ": expected " << describe (expected) << ", on " << describe (focused());
    }

    for (int i = 1; i <= 2 * count; ++i)
    {
        press (shiftTab);
        const auto* expected = controls[static_cast<std::size_t> (((start - i) % count + count) % count)];
        EXPECT_EQ (focused(), expected)
            << "Shift+Tab " << i << ": expected " << describe (expected) << ", on " << describe (focused());
    }
}

TEST_F (Keyboard, spaceAndReturnPressTheFocusedButton)
{
    struct Case
    {
        const char* what;
        const juce::KeyPress& key;
        juce::Button& button;
        int sessionState;
        std::function<bool()> pressed;
    };
    auto& engine = probe.engine();
    const auto posted = [&engine] (int command)
    { return [&engine, command] { return engine.command.load() == command; }; };
    const auto chosen = [&engine] (int sound)
    { return [&engine, sound] { return engine.sound.load() == sound; }; };
    const Case cases[] = {
        {"Space on Start", space, probe.startButton(), MeditationEngine::idle,
         posted (MeditationEngine::start)},
        {"Return on Start", returnKey, probe.startButton(), MeditationEngine::complete,
         posted (MeditationEngine::start)},
        {"Space on Stop", space, probe.startButton(), MeditationEngine::running,
         posted (MeditationEngine::stop)},
        {"Return on Stop", returnKey, probe.startButton(), MeditationEngine::running,
         posted (MeditationEngine::stop)},
        {"Space on Night sky", space, probe.soundButton (2), MeditationEngine::idle, chosen (2)},
        {"Return on Warm light", returnKey, probe.soundButton (1), MeditationEngine::idle, chosen (1)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        engine.command.store (MeditationEngine::none);
        engine.sound.store (0);
        setState (c.sessionState);
        c.button.grabKeyboardFocus();
        ASSERT_EQ (focused(), &c.button);

        press (c.key);
        EXPECT_TRUE (pumpMessagesUntil (c.pressed, 10000));
        EXPECT_EQ (focused(), &c.button) << "pressing a button leaves the focus on it";
    }

    EXPECT_TRUE (probe.soundButton (1).getToggleState());
    EXPECT_FALSE (probe.soundButton (2).getToggleState());
}

TEST_F (Keyboard, aKeyHeldDownPressesTheButtonOnceUntilItIsLetGo)
{
    auto& engine = probe.engine();
    auto* peer = view->getPeer();
    // As X delivers a key held down: a press, the window system's repeats, then one release.
    const auto hold = [peer] (const juce::KeyPress& key)
    {
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (key);
    };
    const auto letGo = [peer] { peer->handleKeyUpOrDown (false); };
    const auto startPosted = [&engine] { return engine.command.load() == MeditationEngine::start; };
    // Messages are handled in the order they were posted: once this one has run, so has every click
    // posted before it.
    const auto clicksHandled = []
    {
        auto handled = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        return pumpMessagesUntil ([handled] { return *handled; }, 10000);
    };

    for (const auto* key : {&space, &returnKey})
    {
        SCOPED_TRACE (key->getTextDescription());
        engine.command.store (MeditationEngine::none);
        setState (MeditationEngine::idle);
        probe.startButton().grabKeyboardFocus();

        hold (*key);
        EXPECT_TRUE (pumpMessagesUntil (startPosted, 10000));

        engine.command.store (MeditationEngine::none);
        for (int repeat = 0; repeat < 5; ++repeat)
            hold (*key);
        ASSERT_TRUE (clicksHandled());
        EXPECT_EQ (engine.command.load(), MeditationEngine::none) << "a repeat pressed Start again";

        letGo();
        hold (*key);
        EXPECT_TRUE (pumpMessagesUntil (startPosted, 10000)) << "a new press after the release";
        letGo();
    }
}

TEST_F (Keyboard, theArrowsMoveAFocusedSliderOneStepAndWriteItsValue)
{
    struct Case
    {
        juce::Slider& slider;
        std::atomic<float>& amount;
    };
    auto& engine = probe.engine();
    const Case sliders[] = {
        {probe.volumeSlider(), engine.volume},
        {probe.reverbSlider(), engine.reverb},
        {probe.delaySlider(), engine.delay},
    };
    const std::pair<const juce::KeyPress*, double> steps[] = {
        {&right, 1.0}, {&up, 1.0}, {&left, -1.0}, {&down, -1.0}};

    for (const auto& [slider, amount] : sliders)
    {
        SCOPED_TRACE (slider.getName());
        slider.setValue (40.0, juce::sendNotificationSync);
        slider.grabKeyboardFocus();
        ASSERT_EQ (focused(), &slider);

        double expected = 40.0;
        for (const auto& [key, change] : steps)
        {
            SCOPED_TRACE (key->getTextDescription());
            press (*key);
            expected += change;
            EXPECT_EQ (slider.getValue(), expected);
            EXPECT_FLOAT_EQ (amount.load(), static_cast<float> (expected / 100.0));
        }
        EXPECT_EQ (focused(), &slider);
    }
}

TEST_F (Keyboard, theArrowsOnASoundChooseTheNeighbouringSoundAndGoRoundTheEnds)
{
    auto& engine = probe.engine();
    const std::pair<const juce::KeyPress*, int> moves[] = {
        {&right, 1}, {&right, 2}, {&right, 0}, {&left, 2}, {&up, 1}, {&down, 2}, {&down, 0},
    };

    probe.soundButton (0).grabKeyboardFocus();
    for (const auto& [key, sound] : moves)
    {
        SCOPED_TRACE (key->getTextDescription() + " to sound " + juce::String (sound));
        press (*key);
        EXPECT_EQ (focused(), &probe.soundButton (sound));
        EXPECT_TRUE (pumpMessagesUntil ([&, s = sound] { return engine.sound.load() == s; }, 10000));
        for (int i = 0; i < soundCount; ++i)
            EXPECT_EQ (probe.soundButton (i).getToggleState(), i == sound) << "button " << i;
    }
}

TEST_F (Keyboard, theFocusStaysWithStartThroughASessionAndWhileItIsDisabled)
{
    auto& start = probe.startButton();
    start.grabKeyboardFocus();
    ASSERT_EQ (focused(), &start);

    setState (MeditationEngine::running);
    EXPECT_EQ (start.getButtonText(), "Stop");
    EXPECT_EQ (focused(), &start);

    setState (MeditationEngine::finishing);
    ASSERT_FALSE (start.isEnabled());
    EXPECT_NE (focused(), nullptr) << "the focus is kept";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ringAround (start); }, 10000))
        << "the ring stays around Start";

    setState (MeditationEngine::complete);
    EXPECT_EQ (focused(), &start) << "Start has the focus back once it is enabled; on "
                                  << describe (focused());

    // Tab goes on from Start's place while it is disabled; the focus then stays where the user took it.
    setState (MeditationEngine::finishing);
    press (tab);
    EXPECT_EQ (focused(), &probe.speakersButton()) << "on " << describe (focused());
    press (shiftTab);
    EXPECT_EQ (focused(), &probe.bellBox()) << "a disabled Start is passed over; on " << describe (focused());
    setState (MeditationEngine::idle);
    EXPECT_EQ (focused(), &probe.bellBox());

    // The output going away disables Start too.
    start.grabKeyboardFocus();
    probe.deviceManager().closeAudioDevice();
    tick();
    ASSERT_FALSE (start.isEnabled());
    EXPECT_NE (focused(), nullptr);
    openDevice();
    tick();
    EXPECT_EQ (focused(), &start) << "on " << describe (focused());
}

TEST_F (Keyboard, theSpeakersDialogOpensWithSpaceAndGivesTheKeyboardBackToItsButton)
{
    auto& speakers = probe.speakersButton();
    speakers.grabKeyboardFocus();
    press (space);

    juce::DialogWindow* dialog = nullptr;
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            dialog = findDialog ("Choose speakers");
            return dialog != nullptr && dialog->isShowing();
        },
        10000));
    // The dialog takes the keyboard as soon as its window is up, before the view's window hears from
    // the X server that it has lost it.
    dialog->grabKeyboardFocus();
    ASSERT_TRUE (dialog->hasKeyboardFocus (true));
    // The view's window hears that it has lost the focus with the next events the message loop reads.
    screen->settle();

    EXPECT_TRUE (
        static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (pumpMessagesUntil ([] { return findDialog ("Choose speakers") == nullptr; }, 10000));

    // The window manager then gives the view's window its focus back.
    view->getPeer()->grabFocus();
    EXPECT_TRUE (pumpMessagesUntil (
        [&]
        {
            screen->settle();
            return focused() == &speakers;
        },
        10000))
        << "on " << describe (focused());
}

/** On how many of the four lines from the control's centre straight out to a few pixels past its
    edges the picture has a pixel of the heading colour, which nothing inside a control is drawn in. */
int sidesInHeadingColour (const juce::Image& picture, juce::Rectangle<int> control)
{
    // Close enough to the control that the ring reads as its own.
    constexpr int reach = 6;
    const auto centre = control.getCentre();
    const std::pair<juce::Point<int>, int> lines[] = {
        {{-1, 0}, control.getWidth() / 2 + reach},
        {{1, 0}, control.getWidth() / 2 + reach},
        {{0, -1}, control.getHeight() / 2 + reach},
        {{0, 1}, control.getHeight() / 2 + reach},
    };

    int sides = 0;
    for (const auto& [step, length] : lines)
        for (int i = 0; i <= length; ++i)
        {
            const auto p = centre + step * i;
            if (picture.getPixelAt (p.x, p.y) == headingColour)
            {
                ++sides;
                break;
            }
        }
    return sides;
}

/** The smallest rectangle holding every pixel that differs between the two pictures. */
juce::Rectangle<int> whereTheyDiffer (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> where;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({x, y, 1, 1});
    return where;
}

TEST_F (Keyboard, theFocusedControlAloneIsRingedInTheHeadingColour)
{
    juce::Component::unfocusAllComponents();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !probe.focusRing().isVisible(); }, 10000));
    const auto unfocused = screen->repaintedWhole();

    for (auto* control : controlsAsRead())
    {
        SCOPED_TRACE (describe (control));
        control->grabKeyboardFocus();
        ASSERT_EQ (focused(), control);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ringAround (*control); }, 10000));
        screen->settle();
        const auto shown = screen->onScreen();

        EXPECT_EQ (sidesInHeadingColour (unfocused, control->getBounds()), 0);
        EXPECT_EQ (sidesInHeadingColour (shown, control->getBounds()), 4);
        const auto changed = whereTheyDiffer (shown, unfocused);
        EXPECT_TRUE (control->getBounds().expanded (6).contains (changed))
            << "the focus changed " << changed.toString() << " around " << control->getBounds().toString();
    }
}

} // namespace
