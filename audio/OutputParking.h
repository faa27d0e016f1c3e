// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>

/** Closes the output device while nothing plays, and opens it again for the next session.

    An open device streams silence to the sound server for as long as it is open, which keeps the
    server, and behind it a real sound card, awake all the time the window is open. Once the output
    has not been needed for graceMs, the device is closed ("parked"); reopen() opens it again on the
    setup last used, so the speakers the user chose are the ones the next session plays on.

    A parked device still counts as the user's output: the window says it is ready and Start stays
    enabled. Only a reopen that fails makes it "no device". Message thread only.
*/
class OutputParking
{
public:
    /** Long enough for the last faded samples of a session to have been heard, and for a quick Stop
        and Start not to close and reopen the device. */
    static constexpr double graceMs = 5000.0;

    explicit OutputParking (juce::AudioDeviceManager&);

    /** Call regularly, with juce::Time::getMillisecondCounterHiRes(): parks the open device once it
        has gone unneeded for graceMs. */
    void check (bool outputNeeded, double nowMs);

    /** Opens a parked device again, and starts the grace period afresh in any case. Returns false only
        where a parked device could not be opened again: the output is then gone. */
    bool reopen();

    bool isParked() const noexcept { return parked; }

    /** Whether there is an output to play a session on: an open device or a parked one. */
    bool hasOutput() const;

private:
    juce::AudioDeviceManager& deviceManager;
    bool parked = false;
    // Since when an open device has gone unneeded, on the millisecond counter.
    std::optional<double> unneededSinceMs;

    JUCE_DECLARE_NON_COPYABLE (OutputParking)
};
