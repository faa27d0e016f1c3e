// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MeditationView.h"
#include "ui/Palette.h"
#include "ui/ViewFrame.h"

#include "FakeOutputDevice.h"
#include "MeditationViewProbe.h"
#include "OpenFakeDevice.h"
#include "SeenByAnotherClient.h"
#include "TemporaryHome.h"
#include "ViewOnScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace
{

/** A view in a window of its own, its wall clock in the test's hands, and an output device that the test
    can open and close: these tests run with no sound server, and the fake device delivers a block only
    when asked, so the engine never moves the state the test sets in the control block. */
class PartialRepaint : public ::testing::Test
{
protected:
    TemporaryHome home;
    FakeSoundServer server;
    std::unique_ptr<ViewWithParts> view = std::make_unique<ViewWithParts>();
    MeditationViewProbe probe{*view};
    double nowMs = 1.0e6;
    std::unique_ptr<ViewOnScreen> screen;

    void SetUp() override
    {
        probe.clock() = [this] { return nowMs; };
        probe.deviceManager().addAudioDeviceType (std::make_unique<FakeOutputType> (server));
        screen = std::make_unique<ViewOnScreen> (*view);
        ASSERT_TRUE (screen->isOpen());
        ASSERT_FALSE (probe.hasDevice());
    }

    void TearDown() override { screen.reset(); }

    void openDevice() { openFakeDevice (probe); }

    void closeDevice() { probe.deviceManager().closeAudioDevice(); }

    void setSession (int state, int minutes, double elapsedSeconds)
    {
        probe.engine().sessionState.store (state);
        probe.engine().minutes.store (minutes);
        probe.engine().elapsedSeconds.store (elapsedSeconds);
    }

    /** One timer tick, with a block from the device first, as a playing device gives between two ticks;
        returns the area it had painted. */
    juce::Rectangle<int> tick()
    {
        server.deliverBlock();
        probe.tick();
        return screen->settle();
    }

    /** Ticks, then checks that what the window shows is what a repaint of the whole window shows. */
    void expectTickShowsTheWholeFrame (const juce::String& moment)
    {
        SCOPED_TRACE (moment.toStdString());
        tick();
        const auto shown = screen->onScreen();
        EXPECT_TRUE (samePixels (shown, screen->repaintedWhole()));
    }
};

TEST_F (PartialRepaint, everyFrameOfASessionIsTheFrameAWholeRepaintDraws)
{
    expectTickShowsTheWholeFrame ("idle without a device");

    openDevice();
    expectTickShowsTheWholeFrame ("idle with a device");
    closeDevice();
    expectTickShowsTheWholeFrame ("idle when the device has gone");
    openDevice();
    expectTickShowsTheWholeFrame ("idle with the device back");

    // Somewhat over one breath of a ten-minute session, the countdown passing ten seconds.
    setSession (MeditationEngine::running, 10, 0.0);
    for (int i = 0; i < 200; ++i)
    {
        expectTickShowsTheWholeFrame ("breathing, tick " + juce::String (i));
        nowMs += 50.0;
        probe.engine().elapsedSeconds.store (0.05 * (i + 1));
    }

    // The end fade of the session: the last seconds of the countdown, then the fade's own state.
    for (double elapsed = 586.0; elapsed < 600.0; elapsed += 0.25)
    {
        const auto state = 600.0 - elapsed <= 12.0 ? MeditationEngine::finishing : MeditationEngine::running;
        setSession (state, 10, elapsed);
        nowMs += 250.0;
        expectTickShowsTheWholeFrame ("the end fade at " + juce::String (elapsed) + " s");
    }

    setSession (MeditationEngine::complete, 10, 600.0);
    expectTickShowsTheWholeFrame ("complete");
    nowMs += 50.0;
    expectTickShowsTheWholeFrame ("complete, a tick later");

    probe.volumeSlider().setValue (73.0);
    expectTickShowsTheWholeFrame ("the volume moved");
    probe.reverbSlider().setValue (0.0);
    probe.delaySlider().setValue (100.0);
    expectTickShowsTheWholeFrame ("reverb and delay moved together");

    setSession (MeditationEngine::running, 0, 0.0);
    for (int i = 0; i < 10; ++i)
    {
        nowMs += 50.0;
        expectTickShowsTheWholeFrame ("a session without a limit, tick " + juce::String (i));
    }

    setSession (MeditationEngine::finishing, 0, 30.0);
    nowMs += 50.0;
    expectTickShowsTheWholeFrame ("stopped, fading");
    setSession (MeditationEngine::idle, 0, 33.0);
    nowMs += 50.0;
    expectTickShowsTheWholeFrame ("stopped");

    setSession (MeditationEngine::running, 20, 60.0);
    expectTickShowsTheWholeFrame ("running again");
    closeDevice();
    nowMs += 50.0;
    expectTickShowsTheWholeFrame ("running when the device has gone");
    setSession (MeditationEngine::idle, 20, 0.0);
    nowMs += 50.0;
    expectTickShowsTheWholeFrame ("idle without a device again");
}

TEST_F (PartialRepaint, theFocusRingMovingRoundTheControlsLeavesTheFrameAWholeRepaintDraws)
{
    openDevice();
    tick();
    view->getPeer()->grabFocus();
    // A paint makes the message loop read the focus event from the X server.
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            screen->settle();
            return juce::Component::getCurrentlyFocusedComponent() != nullptr;
        },
        20000));

    const auto ringCaughtUp = [&]
    {
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        const auto& ring = probe.focusRing();
        const auto* control = focused == view.get() ? &probe.startButton() : focused;
        return control != nullptr && ring.isVisible() &&
               ring.getBounds().contains (control->getBounds().getCentre());
    };
    const auto press = [&] (const juce::KeyPress& key, const juce::String& moment)
    {
        view->getPeer()->handleKeyPress (key);
        ASSERT_TRUE (pumpMessagesUntil (ringCaughtUp, 10000)) << moment;
        expectTickShowsTheWholeFrame (moment);
    };
    const auto focusOnStart = [&]
    {
        probe.startButton().grabKeyboardFocus();
        ASSERT_TRUE (pumpMessagesUntil (ringCaughtUp, 10000));
    };

    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    for (int i = 0; i < 10; ++i)
        press (tab, "Tab " + juce::String (i));
    for (int i = 0; i < 10; ++i)
        press (shiftTab, "Shift+Tab " + juce::String (i));

    focusOnStart();
    setSession (MeditationEngine::running, 10, 0.0);
    expectTickShowsTheWholeFrame ("Start focused, running");
    setSession (MeditationEngine::finishing, 10, 590.0);
    expectTickShowsTheWholeFrame ("Start focused and disabled");
    press (tab, "Tab from a disabled Start");
    press (shiftTab, "Shift+Tab over a disabled Start");
    // The keyboard back on Start's place while it is disabled, and Start enabled again.
    focusOnStart();
    setSession (MeditationEngine::complete, 10, 600.0);
    expectTickShowsTheWholeFrame ("Start focused again");
}

TEST_F (PartialRepaint, aWindowWithNoSessionRepaintsNothingAtItsTicks)
{
    const std::pair<const char*, int> idleStates[] = {
        {"idle", MeditationEngine::idle},
        {"complete", MeditationEngine::complete},
    };

    openDevice();

    for (const auto& [name, state] : idleStates)
    {
        SCOPED_TRACE (name);
        setSession (state, 10, 600.0);
        tick();

        for (int i = 0; i < 20; ++i)
        {
            nowMs += 50.0;
            const auto painted = tick();
            EXPECT_TRUE (painted.isEmpty()) << "tick " << i << " painted " << painted.toString();
        }
    }
}

TEST_F (PartialRepaint, aRunningSessionRepaintsTheCircleAndTheStatusLineOnlyWhenItsTextChanges)
{
    openDevice();
    setSession (MeditationEngine::running, 10, 0.0);
    tick();

    const auto circle = BreathingCircle::area();
    const auto circleAndStatus = circle.getUnion (ViewAreas::status);
    int statusRepaints = 0;

    for (int i = 1; i <= 60; ++i)
    {
        SCOPED_TRACE ("tick " + juce::String (i));
        nowMs += 50.0;
        probe.engine().elapsedSeconds.store (i / 20.0);
        const bool textChanges = i % 20 == 0;

        const auto painted = tick();
        EXPECT_TRUE (painted.contains (circle));
        EXPECT_EQ (painted, textChanges ? circleAndStatus : circle);
        statusRepaints += painted.contains (ViewAreas::status) ? 1 : 0;
    }

    EXPECT_EQ (statusRepaints, 3) << "the countdown passed three seconds";
}

TEST_F (PartialRepaint, theCircleAtRestHidesWhateverWasBeneathWhereTheBackgroundIsLeftOut)
{
    // The halo is smallest at rest. Painted over a colour the view never uses, nothing of it may show
    // through the square the view does not fill with its background.
    const auto stray = juce::Colours::red;
    juce::Image painted (juce::Image::ARGB, view->getWidth(), view->getHeight(), false);
    {
        juce::Graphics g (painted);
        g.fillAll (stray);
        view->paintEntireComponent (g, false);
    }

    const auto square = BreathingCircle::alwaysCovered();
    ASSERT_FALSE (square.isEmpty());
    int strayPixels = 0;
    for (int y = square.getY(); y < square.getBottom(); ++y)
        for (int x = square.getX(); x < square.getRight(); ++x)
            strayPixels += painted.getPixelAt (x, y) == stray ? 1 : 0;

    EXPECT_EQ (strayPixels, 0);
    EXPECT_EQ (painted.getPixelAt (square.getX() - 20, square.getY()), Palette::backgroundColour)
        << "beside the halo, the background is painted";
}

TEST_F (PartialRepaint, movingASliderRepaintsItsPercentage)
{
    openDevice();
    tick();

    const std::pair<juce::Slider*, juce::Rectangle<int>> sliders[] = {
        {&probe.volumeSlider(), ViewAreas::percentages[0]},
        {&probe.reverbSlider(), ViewAreas::percentages[1]},
        {&probe.delaySlider(), ViewAreas::percentages[2]},
    };

    for (const auto& [slider, percentage] : sliders)
    {
        SCOPED_TRACE (slider->getName());
        slider->setValue (slider->getValue() + 7.0);
        const auto painted = tick();
        EXPECT_TRUE (painted.contains (percentage));
        EXPECT_FALSE (painted.intersects (BreathingCircle::area()));
        EXPECT_FALSE (painted.intersects (ViewAreas::status));
    }
}

TEST_F (PartialRepaint, aPaintReachesTheScreenWithoutWaitingForTheNextOne)
{
    openDevice();
    const auto circle = BreathingCircle::area();

    // From the circle at its fullest to the circle at rest: the two frames differ all round its edges.
    setSession (MeditationEngine::running, 10, 0.0);
    nowMs = juce::MathConstants<double>::halfPi / 0.00065;
    tick();
    const auto breathing = screen->onScreen().getClippedImage (circle);
    setSession (MeditationEngine::idle, 10, 0.0);
    tick();
    ASSERT_FALSE (samePixels (breathing, screen->onScreen().getClippedImage (circle)));

    setSession (MeditationEngine::running, 10, 0.0);
    tick();
    setSession (MeditationEngine::idle, 10, 0.0);
    // Stops the moment the window has painted: nothing of this process's has touched the X connection
    // since, so what another client sees is what the paint itself sent.
    tick();
    const auto seen =
        seenByAnotherClient (reinterpret_cast<std::uintptr_t> (view->getWindowHandle()), circle);

    EXPECT_TRUE (
        samePixels (seen, screen->onScreen().getClippedImage (circle).convertedToFormat (juce::Image::RGB)));
}

} // namespace
