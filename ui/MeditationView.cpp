// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MeditationView.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ReadingOrder.h"
#include "ui/SessionStatus.h"
#include "ui/SpeakersDialog.h"
#include "ui/ViewFrame.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

using Palette::backgroundColour, Palette::headingColour, Palette::quietColour, Palette::haloColour,
    Palette::discColour;

// The fixed texts are built once; the view paints at every tick of a session.
const juce::String appName ("Quenari");
const juce::String subtitle ("A quiet moment, just for you.");
const juce::String chooseSoundTitle ("Choose a sound");
const juce::String volumeTitle ("Volume");
const juce::String quietHint ("Quiet");
const juce::String louderHint ("Louder");
const juce::String reverbTitle ("Reverb");
const juce::String delayTitle ("Delay");
const juce::String lengthTitle ("Session length");
const juce::String bellTitle ("Bells");

// The length and the bells share a row, each under its title, as the sounds do.
const juce::Rectangle<int> lengthArea{52, 585, 260, 52};
const juce::Rectangle<int> bellArea{328, 585, 380, 52};
constexpr int rowTitleHeight = 24;

constexpr int soundButtonGroup = 1;

int percent (const juce::Slider& slider)
{
    return juce::roundToInt (slider.getValue());
}

juce::String percentage (const juce::Slider& slider)
{
    return juce::String (percent (slider)) + "%";
}

void drawCalmLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight,
                    juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (calmFont (fontHeight));
    g.drawText (text, area, juce::Justification::centred, true);
}

// From the window's top to the subtitle's last row.
const juce::Rectangle<int> aboveTheCircle{0, 0, 760, 110};

void drawTextsAboveTheCircle (juce::Graphics& g)
{
    drawCalmLabel (g, appName, {40, 25, 680, 50}, 34.0f, headingColour);
    drawCalmLabel (g, subtitle, {40, 80, 680, 30}, 20.0f, quietColour);
}

/** The texts above the circle on the background, drawn at the window's own origin: a text drawn at another
    offset can fall differently on the pixels. */
juce::Image drawTextsAboveTheCircle()
{
    juce::Image image (juce::Image::RGB, aboveTheCircle.getWidth(), aboveTheCircle.getHeight(), false);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);
    drawTextsAboveTheCircle (g);
    return image;
}

} // namespace

MeditationView::MeditationView (MeditationEngine& controlBlock, SessionOutput& sessionOutput,
                                SavedChoices& savedChoices, SessionJournal& sessionJournal)
    : engine (controlBlock)
    , output (sessionOutput)
    , choices (savedChoices)
    , journal (sessionJournal)
{
    setLookAndFeel (&calmLook);
    setOpaque (true);

    for (int i = 0; i < soundCount; ++i)
    {
        auto& button = soundButtons[static_cast<std::size_t> (i)];
        button.setButtonText (SOUNDS[static_cast<std::size_t> (i)].name);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (soundButtonGroup);
        button.setToggleState (engine.sound.load() == i, juce::dontSendNotification);
        button.onClick = [this, i] { engine.sound.store (i); };
        addAndMakeVisible (button);
    }

    startButton.setButtonText ("Start");
    startButton.setColour (juce::TextButton::buttonColourId, Palette::deepGreen);
    startButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    startButton.onClick = [this]
    {
        // A stop overwrites a start the engine has not taken, and the engine, with no session, then
        // ignores it: nothing sounds.
        const auto state = shownSessionState();

        if (state == MeditationEngine::running)
            engine.command.store (MeditationEngine::stop);
        else if (state != MeditationEngine::finishing && output.reopen())
            engine.command.store (MeditationEngine::start);

        // The press is answered now, not at the next tick.
        showSession();
    };
    addAndMakeVisible (startButton);

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.setRange (0.0, 100.0, 1.0);
    volumeSlider.setValue (engine.volume.load() * 100.0f, juce::dontSendNotification);
    volumeSlider.setName ("Volume");
    volumeSlider.setTooltip ("Move left for quieter sound.");
    volumeSlider.onValueChange = [this]
    { engine.volume.store (static_cast<float> (volumeSlider.getValue() / 100.0)); };
    addAndMakeVisible (volumeSlider);

    const auto setUpSlider = [this] (juce::Slider& slider, const juce::String& name, float amount)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 100.0, 1.0);
        slider.setValue (amount * 100.0f, juce::dontSendNotification);
        slider.setName (name);
        slider.setTooltip (name + " amount. Left is off; right adds more.");
        addAndMakeVisible (slider);
    };

    setUpSlider (reverbSlider, "Reverb", engine.reverb.load());
    setUpSlider (delaySlider, "Delay", engine.delay.load());

    reverbSlider.onValueChange = [this]
    {
        engine.reverb.store (static_cast<float> (reverbSlider.getValue() / 100.0));
        choices.saveEffectAmounts();
    };
    delaySlider.onValueChange = [this]
    {
        engine.delay.store (static_cast<float> (delaySlider.getValue() / 100.0));
        choices.saveEffectAmounts();
    };

    // JUCE's sliders keep out of the keyboard's way unless they are asked in.
    for (auto* slider : {&volumeSlider, &reverbSlider, &delaySlider})
        slider->setWantsKeyboardFocus (true);

    // Item k + 1 is SESSION_LENGTHS[k]; a length the list does not hold shows as the default.
    const auto minutes = engine.minutes.load();
    for (std::size_t k = 0; k < SESSION_LENGTHS.size(); ++k)
    {
        const auto length = SESSION_LENGTHS[k];
        const auto id = static_cast<int> (k) + 1;
        lengthBox.addItem (length == 0 ? juce::String ("No time limit") : juce::String (length) + " minutes",
                           id);
        if (length == minutes || (lengthBox.getSelectedId() == 0 && length == session_defaults::minutes))
            lengthBox.setSelectedId (id, juce::dontSendNotification);
    }

    lengthBox.setName ("Session length");
    lengthBox.onChange = [this]
    {
        const auto item =
            juce::jlimit (1, static_cast<int> (SESSION_LENGTHS.size()), lengthBox.getSelectedId()) - 1;
        engine.minutes.store (SESSION_LENGTHS[static_cast<std::size_t> (item)]);
    };
    addAndMakeVisible (lengthBox);

    // Item k + 1 is BELL_CHOICES[k].
    for (int choice = 0; choice < bellChoiceCount; ++choice)
        bellBox.addItem (BELL_CHOICES[static_cast<std::size_t> (choice)].name, choice + 1);
    bellBox.setSelectedId (juce::jlimit (0, bellChoiceCount - 1, engine.bells.load()) + 1,
                           juce::dontSendNotification);
    bellBox.setName ("Bells");
    bellBox.onChange = [this]
    { engine.bells.store (juce::jlimit (1, bellChoiceCount, bellBox.getSelectedId()) - 1); };
    addAndMakeVisible (bellBox);

    speakersButton.setButtonText ("Choose speakers...");
    speakersButton.onClick = [this]
    {
        // The dialog shows and changes the device in use, so a parked one is opened for it.
        output.reopen();
        speakersDialog = launchSpeakersDialog (output.deviceManager());
    };
    addAndMakeVisible (speakersButton);

    // JUCE's buttons take Return, every repeat of it, and not the space bar.
    for (auto& button : soundButtons)
        button.addKeyListener (&buttonKeys);
    startButton.addKeyListener (&buttonKeys);
    speakersButton.addKeyListener (&buttonKeys);
    addKeyListener (&buttonKeys);

    addChildComponent (focusRing);
    // The view takes the keyboard's focus only to keep Start's place while Start is disabled, and
    // never from a click on its background.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    setSize (760, 800);
    timer.startHz (20);
}

MeditationView::~MeditationView()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    // A dialog still open at quit would otherwise be deleted at JUCE's shutdown, long after the
    // device manager it works on.
    delete speakersDialog.getComponent();

    timer.stop();
    fadeOutForQuit();

    setLookAndFeel (nullptr);
}

void MeditationView::fadeOutForQuit()
{
    journal.quitting (journalSession());

    const auto state = engine.sessionState.load();
    const bool sounding = state == MeditationEngine::running || state == MeditationEngine::finishing;

    if (sounding)
        output.fadeOut();
}

SessionJournal::Session MeditationView::journalSession() const
{
    const auto state = engine.sessionState.load();
    const auto phase = state == MeditationEngine::running || state == MeditationEngine::finishing
                           ? SessionJournal::Phase::sounding
                       : state == MeditationEngine::complete ? SessionJournal::Phase::complete
                                                             : SessionJournal::Phase::idle;
    return {phase, engine.elapsedSeconds.load(), soundAt (engine.sound.load()).name, engine.minutes.load()};
}

MeditationView::Summary MeditationView::summary() const
{
    const auto sound = juce::jlimit (0, static_cast<int> (soundButtons.size()) - 1, engine.sound.load());
    return {shownSessionState(), soundButtons[static_cast<std::size_t> (sound)].getButtonText().toStdString(),
            engine.minutes.load(), volumeSlider.getValue() / 100.0};
}

bool MeditationView::outputNeeded() const
{
    const auto state = engine.sessionState.load();
    return state == MeditationEngine::running || state == MeditationEngine::finishing ||
           engine.command.load() != MeditationEngine::none || speakersDialog != nullptr;
}

bool MeditationView::startPending() const
{
    const auto state = engine.sessionState.load();
    return engine.command.load() == MeditationEngine::start && state != MeditationEngine::running &&
           state != MeditationEngine::finishing;
}

int MeditationView::shownSessionState() const
{
    return startPending() ? MeditationEngine::running : engine.sessionState.load();
}

double MeditationView::shownElapsedSeconds() const
{
    return startPending() ? 0.0 : engine.elapsedSeconds.load();
}

void MeditationView::pressStartButton()
{
    if (startButton.isEnabled())
        startButton.onClick();
}

void MeditationView::moveVolumeSlider (double percent)
{
    volumeSlider.setValue (percent, juce::sendNotificationSync);
}

void MeditationView::resized()
{
    // The sound buttons share one row from x 52 to 708, 16 pixels apart.
    constexpr int rowLeft = 52;
    constexpr int rowWidth = 656;
    constexpr int gap = 16;
    const int buttonWidth = (rowWidth - gap * (soundCount - 1)) / soundCount;
    for (int i = 0; i < soundCount; ++i)
        soundButtons[static_cast<std::size_t> (i)].setBounds (rowLeft + i * (buttonWidth + gap), 298,
                                                              buttonWidth, 54);
    volumeSlider.setBounds (140, 392, 500, 42);
    reverbSlider.setBounds (170, 459, 470, 42);
    delaySlider.setBounds (170, 519, 470, 42);
    lengthBox.setBounds (lengthArea);
    bellBox.setBounds (bellArea);
    startButton.setBounds (228, 664, 304, 64);
    speakersButton.setBounds (245, 740, 270, 32);
}

void MeditationView::paint (juce::Graphics& g)
{
    // The circle is repainted at every tick of a session, so the background is left out where the halo
    // covers it anyway, and so are the texts above the circle, which reach down into it: their glyphs cost
    // more to draw than the circle, so they are drawn once and copied from then on. At any other scale the
    // copy would be resampled, so there they are drawn afresh.
    const bool copyTexts = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    {
        const juce::Graphics::ScopedSaveState outsideTheCircleAndTexts (g);
        g.excludeClipRegion (BreathingCircle::alwaysCovered());
        if (copyTexts)
            g.excludeClipRegion (aboveTheCircle);
        g.fillAll (backgroundColour);
    }

    if (copyTexts)
    {
        if (textsAboveTheCircle.isNull())
            textsAboveTheCircle = drawTextsAboveTheCircle();
        g.setOpacity (1.0f);
        g.drawImageAt (textsAboveTheCircle, 0, 0);
    }
    else
        drawTextsAboveTheCircle (g);

    using namespace BreathingCircle;
    const auto discRadius = BreathingCircle::discRadius (shownSessionState(), clock());
    const auto haloRadius = discRadius + haloWidth;

    g.setColour (haloColour);
    g.fillEllipse (centreX - haloRadius, centreY - haloRadius, 2.0f * haloRadius, 2.0f * haloRadius);
    g.setColour (discColour);
    g.fillEllipse (centreX - discRadius, centreY - discRadius, 2.0f * discRadius, 2.0f * discRadius);

    drawCalmLabel (
        g, statusLine (shownSessionState(), engine.minutes.load(), shownElapsedSeconds(), output.hasOutput()),
        ViewAreas::status, 23.0f, headingColour);

    drawCalmLabel (g, chooseSoundTitle, {40, 270, 680, 26}, 18.0f, quietColour);
    drawCalmLabel (g, volumeTitle, {45, 385, 100, 44}, 22.0f, headingColour);
    drawCalmLabel (g, percentage (volumeSlider), ViewAreas::percentages[0], 20.0f, quietColour);
    drawCalmLabel (g, quietHint, {140, 430, 80, 26}, 17.0f, quietColour);
    drawCalmLabel (g, louderHint, {558, 430, 82, 26}, 17.0f, quietColour);
    drawCalmLabel (g, reverbTitle, {45, 457, 115, 44}, 22.0f, headingColour);
    drawCalmLabel (g, percentage (reverbSlider), ViewAreas::percentages[1], 20.0f, quietColour);
    drawCalmLabel (g, delayTitle, {45, 517, 115, 44}, 22.0f, headingColour);
    drawCalmLabel (g, percentage (delaySlider), ViewAreas::percentages[2], 20.0f, quietColour);
    drawCalmLabel (g, lengthTitle,
                   lengthArea.withY (lengthArea.getY() - rowTitleHeight).withHeight (rowTitleHeight), 18.0f,
                   quietColour);
    drawCalmLabel (g, bellTitle,
                   bellArea.withY (bellArea.getY() - rowTitleHeight).withHeight (rowTitleHeight), 18.0f,
                   quietColour);
    drawCalmLabel (g, juce::String (journal.thisWeek()), ViewAreas::journal, 16.0f, quietColour);
}

void MeditationView::timerCallback()
{
    output.check (outputNeeded(), juce::Time::getMillisecondCounterHiRes());
    showSession();
}

void MeditationView::showSession()
{
    const auto state = shownSessionState();
    const auto hasDevice = output.hasOutput();

    startButton.setButtonText (startButtonText (state));
    const auto enabled = startButtonEnabled (state, hasDevice);
    if (enabled != startButton.isEnabled())
    {
        // The view learns of focus moves a little after they happen; it must know whether Start has
        // the focus before disabling it hands the focus to the view.
        showFocus();
        startButton.setEnabled (enabled);
        if (hasKeyboardFocus (false) && canTakeKeyboardFocus (startButton))
            startButton.grabKeyboardFocus();
        // At once rather than when the desktop reports the change, so that the ring is drawn where
        // the focus is in the same paint as the button.
        showFocus();
    }
    const auto shownWeek = journal.thisWeek();
    journal.follow (journalSession());
    if (journal.thisWeek() != shownWeek)
        repaint (ViewAreas::journal);

    repaintWhatChanged();

    if (onSummaryChange != nullptr)
    {
        const auto now = summary();

        if (now != reportedSummary)
        {
            reportedSummary = now;
            onSummaryChange();
        }
    }
}

void MeditationView::repaintWhatChanged()
{
    const auto state = shownSessionState();
    const ViewFrame next{
        BreathingCircle::discRadius (state, clock()),
        state == MeditationEngine::running,
        statusLine (state, engine.minutes.load(), shownElapsedSeconds(), output.hasOutput()),
        {percent (volumeSlider), percent (reverbSlider), percent (delaySlider)},
    };

    for (const auto& area : areasToRepaint (shownFrame, next))
        repaint (area);

    shownFrame = next;
}

std::vector<juce::Component*> MeditationView::controlsInReadingOrder()
{
    const std::initializer_list<juce::Component*> afterTheSounds{
        &volumeSlider, &reverbSlider, &delaySlider, &lengthBox, &bellBox, &startButton, &speakersButton};
    std::vector<juce::Component*> controls;
    controls.reserve (soundButtons.size() + afterTheSounds.size());
    for (auto& button : soundButtons)
        controls.push_back (&button);
    controls.insert (controls.end(), afterTheSounds.begin(), afterTheSounds.end());
    return controls;
}

std::unique_ptr<juce::ComponentTraverser> MeditationView::createKeyboardFocusTraverser()
{
    return std::make_unique<ReadingOrder> (controlsInReadingOrder());
}

void MeditationView::focusGained (FocusChangeType)
{
    // The window has just been given the focus, or the control that had it has just been disabled.
    // JUCE keeps which control had it last only where the window heard that it lost it before another
    // window took it, which a dialog that takes the keyboard as it opens may beat: the view keeps it.
    if (canTakeKeyboardFocus (*lastFocusedControl))
        lastFocusedControl->grabKeyboardFocus();
}

void MeditationView::globalFocusChanged (juce::Component*)
{
    showFocus();
}

void MeditationView::showFocus()
{
    auto* focusedComponent = juce::Component::getCurrentlyFocusedComponent();
    const auto controls = controlsInReadingOrder();

    if (focusedComponent == this)
        lastFocusedControl = &startButton;
    else if (std::find (controls.begin(), controls.end(), focusedComponent) != controls.end())
        lastFocusedControl = focusedComponent;
    else
    {
        focusRing.surround (nullptr);
        return;
    }

    focusRing.surround (lastFocusedControl);
}

bool MeditationView::keyPressed (const juce::KeyPress& key)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // The view has the focus itself only in Start's place, while Start is disabled.
    if (focused == this && key.isKeyCode (juce::KeyPress::tabKey))
    {
        ReadingOrder order (controlsInReadingOrder());
        const auto backwards = key.getModifiers().isShiftDown();

        if (auto* next =
                backwards ? order.getPreviousComponent (&startButton) : order.getNextComponent (&startButton))
            next->grabKeyboardFocus();
        return true;
    }

    const auto sound =
        std::find_if (soundButtons.begin(), soundButtons.end(),
                      [focused] (const juce::TextButton& button) { return &button == focused; });
    if (sound == soundButtons.end())
        return false;

    const auto index = static_cast<int> (std::distance (soundButtons.begin(), sound));
    if (key == juce::KeyPress (juce::KeyPress::leftKey) || key == juce::KeyPress (juce::KeyPress::upKey))
        chooseNeighbouringSound (index, -1);
    else if (key == juce::KeyPress (juce::KeyPress::rightKey) ||
             key == juce::KeyPress (juce::KeyPress::downKey))
        chooseNeighbouringSound (index, 1);
    else
        return false;

    return true;
}

void MeditationView::chooseNeighbouringSound (int focusedSound, int step)
{
    auto& neighbour =
        soundButtons[static_cast<std::size_t> ((focusedSound + step + soundCount) % soundCount)];
    neighbour.grabKeyboardFocus();
    neighbour.triggerClick();
}
