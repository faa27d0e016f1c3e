// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/SessionOutput.h"
#include "engine/MeditationEngine.h"
#include "engine/SessionRemote.h"
#include "engine/Sounds.h"
#include "journal/SessionJournal.h"
#include "prefs/SavedChoices.h"
#include "ui/ButtonKeys.h"
#include "ui/CalmLook.h"
#include "ui/FocusRing.h"
#include "ui/MessageThreadTimer.h"
#include "ui/ViewFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The window's content: the controls of a session and what they show of it.

    The view works on parts the shell owns and outlive it: the engine's control block, the only copy
    of the user's choices, which the controls start from and their handlers write into; the output,
    which it asks for a device when one is wanted; the saved choices, of which the reverb and the delay
    are saved as soon as they move; and the journal, whose week it shows. The look is declared before
    the controls, so that it outlives them.

    While nothing plays, the output device is closed after a grace period, and opened again on the
    same speakers when a session starts or the speakers dialog opens.

    The keyboard reaches every control in reading order and starts on Start. While Start is disabled
    the view itself keeps the keyboard's focus in Start's place, so that Tab goes on from there and
    Start has the focus back once it is enabled again.
*/
class MeditationView : public juce::Component, public SessionRemote, private juce::FocusChangeListener
{
public:
    MeditationView (MeditationEngine& engine, SessionOutput& output, SavedChoices& choices,
                    SessionJournal& journal);
    ~MeditationView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    /** The session as the desktop's player controls show it; onSummaryChange is called from the view's
        refresh. */
    Summary summary() const override;
    void pressStartButton() override;
    void moveVolumeSlider (double percent) override;
    /** From the engine's clock. */
    double elapsedSeconds() const noexcept override { return engine.elapsedSeconds.load(); }

    /** Lets a session that sounds die away rather than be cut mid-waveform when the output closes;
        the destructor starts it if nothing has. Call it as a quit
        begins, so that the rest of the quit runs while the sound dies away. The session goes into the
        journal here, before anything else of the quit. Message thread. */
    void fadeOutForQuit();

private:
    /** Twenty times a second: keeps the Start button in step and repaints what changed. */
    void timerCallback();
    /** Brings the button, the status, the journal's line and the desktop's summary up to date with the
        session as it now stands. */
    void showSession();
    void repaintWhatChanged();
    /** Whether the output device must stay open: a session sounds or is about to, or the speakers
        dialog shows it. */
    bool outputNeeded() const;
    /** Whether Start was pressed and the engine has not taken the start yet: a reopened device may
        take a second or more to call back. */
    bool startPending() const;
    /** The session state the window shows: a press on Start is answered at once, as a session begun,
        however long the device takes to start, so that a second press stops it. */
    int shownSessionState() const;
    /** The session's seconds as the window shows them: none yet for a start not taken. */
    double shownElapsedSeconds() const;
    void focusGained (FocusChangeType) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    /** Puts the focus ring around the control the keyboard works on, if any. */
    void showFocus();

    /** Every control, in the order Tab reaches them. */
    std::vector<juce::Component*> controlsInReadingOrder();
    /** Chooses the sound beside the focused sound button, step places along, round the end, as a
        click on it would, and gives that button the focus. */
    void chooseNeighbouringSound (int focusedSound, int step);

    /** The wall clock the circle breathes by, in milliseconds. */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // What the window shows of the parts that change, as the timer last had them painted.
    ViewFrame shownFrame;
    // Drawn at the first paint; see paint().
    juce::Image textsAboveTheCircle;

    MeditationEngine& engine;
    SessionOutput& output;
    SavedChoices& choices;
    SessionJournal& journal;
    CalmLook calmLook;
    // Before the buttons it listens to, so that it outlives them.
    ButtonKeys buttonKeys;
    std::array<juce::TextButton, SOUNDS.size()> soundButtons;
    juce::TextButton startButton;
    juce::TextButton speakersButton;
    juce::Slider volumeSlider;
    juce::Slider reverbSlider;
    juce::Slider delaySlider;
    juce::ComboBox lengthBox;
    juce::ComboBox bellBox;
    // Above the controls, so that it is drawn over their surroundings.
    FocusRing focusRing;
    // Where the keyboard goes when the window is given the focus again; Start as the window opens.
    juce::Component* lastFocusedControl = &startButton;
    // The open "Choose speakers" dialog, if any: it works on the output's device manager, so it must not
    // outlive it.
    juce::Component::SafePointer<juce::DialogWindow> speakersDialog;
    /** The session as the journal follows it. */
    SessionJournal::Session journalSession() const;
    // What onSummaryChange last reported.
    Summary reportedSummary;
    MessageThreadTimer timer{[this] { timerCallback(); }};

    // The component tests drive the controls and read the control block directly.
    friend struct MeditationViewProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeditationView)
};
