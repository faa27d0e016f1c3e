// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DesktopIntegration;
class SessionParts;

/** The application: one main window holding the meditation view, one instance per user, and quitting
    when the window closes. */
class MeditationApp : public juce::JUCEApplication
{
public:
    /** The main window: native title bar, not resizable, sized by the view it owns. */
    class Window : public juce::DocumentWindow
    {
    public:
        /** Shows a view on the session's parts, which must outlive the window. */
        explicit Window (SessionParts&);
        ~Window() override = default;

        /** Closing the window quits, also where closing a window would leave an application running. */
        void closeButtonPressed() override;

        /** The desktop's scale times the window's own: below 1 where the screen is too small for it. */
        float getDesktopScaleFactor() const override;

        /** The window takes the keyboard's focus when the window manager gives it, and hands it on to
            the view, whose controls the keyboard works. */
        void focusGained (FocusChangeType) override;

        /** Once the window manager has framed the window, fit it again to the frame it really has. */
        void moved() override;
        void resized() override;

    private:
        juce::Point<int> contentSize;
        float fitScale = 1.0f;
        bool fittedToFrame = false;
        int refitsLeft = 3;

        /** Scales and places the window so that all of it, frame included, lies in the primary
            screen's usable area; frame is the window manager's, or a guess until it is known. */
        void fitToScreen (juce::BorderSize<int> frame, bool frameKnown);
        void fitToFrameOnceKnown();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };

    MeditationApp();
    ~MeditationApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

private:
    // The engine, the output, the saved choices and the journal; before the window, which shows them.
    std::unique_ptr<SessionParts> session;
    std::unique_ptr<Window> mainWindow;
    // Media keys, the desktop's player controls and the sleep inhibitor; empty where there are none.
    std::unique_ptr<DesktopIntegration> desktop;
};
