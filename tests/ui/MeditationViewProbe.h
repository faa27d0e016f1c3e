// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ViewWithParts.h"

/** The component tests' way into a MeditationView: its control block, controls, timer and output. */
struct MeditationViewProbe
{
    ViewWithParts& opened;
    MeditationView& view = opened;

    MeditationEngine& engine() const { return view.engine; }
    juce::TextButton& soundButton (int index) const
    {
        return view.soundButtons[static_cast<std::size_t> (index)];
    }
    juce::TextButton& startButton() const { return view.startButton; }
    juce::TextButton& speakersButton() const { return view.speakersButton; }
    juce::Slider& volumeSlider() const { return view.volumeSlider; }
    juce::Slider& reverbSlider() const { return view.reverbSlider; }
    juce::Slider& delaySlider() const { return view.delaySlider; }
    juce::ComboBox& lengthBox() const { return view.lengthBox; }
    juce::ComboBox& bellBox() const { return view.bellBox; }
    const juce::Component& focusRing() const { return view.focusRing; }
    juce::AudioDeviceManager& deviceManager() const { return view.output.deviceManager(); }
    const RealtimeAudioThread& realtimeAudioThread() const
    {
        return opened.parts.output.audioThreadScheduling();
    }
    bool hasDevice() const { return deviceManager().getCurrentAudioDevice() != nullptr; }
    bool isParked() const { return opened.parts.output.isParked(); }

    /** The wall clock the breathing circle follows; a test may replace it with one of its own. */
    std::function<double()>& clock() const { return view.clock; }

    /** Stops the view's own 20 Hz timer, so that only the test's ticks refresh it. */
    void stopTimer() const { view.timer.stop(); }

    /** One tick of the view's 20 Hz timer. */
    void tick() const { view.timerCallback(); }
};
