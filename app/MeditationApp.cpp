// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MeditationApp.h"

#include "app/SessionParts.h"
#include "app/WindowFit.h"
#include "app/WindowIcon.h"
#include "app/WindowManagerFrame.h"
#include "desktop/DesktopIntegration.h"
#include "ui/MeditationView.h"
#include "ui/Palette.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace
{
// Room for a title bar and borders until the window manager tells the frame it draws: as tall as the
// tallest common title bars.
const juce::BorderSize<int> assumedFrame (40, 4, 4, 4);
// A window manager answers within a round trip or two; one that says it answers and does not is
// waited for only this long before the guess above is taken.
constexpr std::chrono::milliseconds frameAnswerPatience (500);

/** Why the window cannot be opened, or nothing where it can. JUCE would take a missing DISPLAY for
    ":0", whoever's display that is. */
juce::String whyThereIsNoDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == '\0')
        return "no display is named (DISPLAY is not set)";
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return "the display \"" + juce::String (display) + "\" cannot be reached";
    return {};
}
} // namespace

MeditationApp::Window::Window (SessionParts& session)
    : juce::DocumentWindow ("Quenari", Palette::backgroundColour, juce::DocumentWindow::allButtons, false)
{
    // Off the desktop until it has its final size and place: on the desktop, each of these calls
    // makes a new X window and maps it at once, at JUCE's default size, and a window manager places
    // a window by the size it has when first mapped.
    setUsingNativeTitleBar (true);
    setContentOwned (new MeditationView (session.engine, session.output, session.choices, session.journal),
                     true);
    setResizable (false, false);
    contentSize = {getWidth(), getHeight()};
    fitToScreen (assumedFrame, false);

    addToDesktop();
    if (auto* peer = getPeer())
    {
        // The icon is set before the window is mapped, so that neither the window manager nor the
        // panel ever sees the window without it.
        peer->setIcon (windowIcon());

        // Fitted to the real frame, the window is first shown at the size and place it keeps. JUCE
        // reads the frame the next time it moves the window, and until it has, hands the window
        // manager the position as the frame's: the first fit moves the window where the frame goes,
        // the second tells JUCE where the window itself is, which leaves it there.
        if (const auto frame = frameBeforeMapping (*peer, frameAnswerPatience))
        {
            fitToScreen (*frame, false);
            fitToScreen (*frame, static_cast<bool> (peer->getFrameSizeIfPresent()));
        }
    }

    setVisible (true);
}

float MeditationApp::Window::getDesktopScaleFactor() const
{
    return fitScale * juce::Desktop::getInstance().getGlobalScaleFactor();
}

void MeditationApp::Window::moved()
{
    juce::DocumentWindow::moved();
    fitToFrameOnceKnown();
}

void MeditationApp::Window::resized()
{
    juce::DocumentWindow::resized();
    fitToFrameOnceKnown();
}

void MeditationApp::Window::fitToFrameOnceKnown()
{
    auto* peer = getPeer();
    const auto frame =
        peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize{};
    // Nothing to fit until the content has given the window its size and the window manager its frame;
    // once the window stands fitted, it is the user's to move.
    if (!frame || contentSize.isOrigin() || fittedToFrame || refitsLeft == 0)
        return;

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;

    // A window manager taking the window on may leave it at a size from before its content came;
    // the window is not resizable, so it goes back to its own size.
    const auto fit = fitWindow (display->userArea, *frame, contentSize);
    const auto fittedSize = (contentSize.toFloat() * fitScale).roundToInt();
    const auto bounds = peer->getBounds();
    const bool fitted = bounds.getWidth() == fittedSize.x && bounds.getHeight() == fittedSize.y &&
                        juce::approximatelyEqual (fit.scale, fitScale) &&
                        display->userArea.contains ((*frame).addedTo (bounds));

    if (fitted)
    {
        fittedToFrame = true;
        return;
    }

    // A few tries at most, so that a window manager that insists is not fought for ever.
    --refitsLeft;
    fitToScreen (*frame, true);
}

void MeditationApp::Window::fitToScreen (juce::BorderSize<int> frame, bool frameKnown)
{
    // The application starts only where there is a display, but the X server may go away at any time.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;

    const auto fit = fitWindow (display->userArea, frame, contentSize);
    fitScale = fit.scale;

    // Until the window manager has framed the window, JUCE hands it the position as the frame's.
    auto position = fit.clientArea.getPosition().toFloat();
    if (!frameKnown)
        position -=
            juce::Point<float> (static_cast<float> (frame.getLeft()), static_cast<float> (frame.getTop()));

    // The window's own units are desktop units divided by its scale.
    setBounds (juce::Rectangle<int> (contentSize.x, contentSize.y)
                   .withPosition ((position / fitScale).roundToInt()));
    if (auto* peer = getPeer())
        peer->updateBounds();
}

void MeditationApp::Window::focusGained (FocusChangeType)
{
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}

void MeditationApp::Window::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

MeditationApp::MeditationApp() = default;
MeditationApp::~MeditationApp() = default;

const juce::String MeditationApp::getApplicationName()
{
    return "Quenari";
}

const juce::String MeditationApp::getApplicationVersion()
{
    return QUENARI_VERSION;
}

bool MeditationApp::moreThanOneInstanceAllowed()
{
#if JUCE_LINUX
    // JUCE's own lock here is one file for the whole machine, which would keep a second user of the
    // computer from starting the application at all, and it forwards nothing to the running
    // instance. main() keeps to one instance per user instead, before JUCE starts.
    return true;
#else
    return false;
#endif
}

void MeditationApp::initialise (const juce::String&)
{
    // Where JUCE cannot open the display, it makes windows that fail at their first use.
    if (const auto whyNot = whyThereIsNoDisplay(); whyNot.isNotEmpty())
    {
        std::cerr << "quenari: cannot open the window: " << whyNot << '\n';
        setApplicationReturnValue (1);
        quit();
        return;
    }

    session = std::make_unique<SessionParts>();
    mainWindow = std::make_unique<Window> (*session);

    if (auto* view = dynamic_cast<MeditationView*> (mainWindow->getContentComponent()))
        desktop = std::make_unique<DesktopIntegration> (*view, session->output.audioThreadScheduling(),
                                                        [&window = *mainWindow] { window.toFront (true); });
}

void MeditationApp::shutdown()
{
    // Before anything that talks to a bus, which may not answer: a quit cut short keeps the choices.
    if (session != nullptr)
        session->choices.saveAll();

    desktop = nullptr;
    mainWindow = nullptr;
    // Last, as the view works on it: the choices are saved, and the sound has died away, as it goes.
    session = nullptr;
}

void MeditationApp::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr)
        mainWindow->toFront (true);
}

void MeditationApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        if (auto* view = dynamic_cast<MeditationView*> (mainWindow->getContentComponent()))
            view->fadeOutForQuit();

    quit();
}
