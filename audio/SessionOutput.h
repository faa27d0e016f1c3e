// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The output as the window works it: whether there is one to play a session on, opening it again
    for a session or the speakers dialog, keeping it open only while it is needed, and letting the
    sound die away at a quit. AudioOutput is the output itself. Message thread only.
*/
class SessionOutput
{
public:
    virtual ~SessionOutput() = default;

    /** Opens a parked output for a session or the speakers dialog; where it cannot be opened, the
        output is left without a device, as when the sound server goes away, and the default output is
        tried again. Returns whether there is a device. */
    virtual bool reopen() = 0;

    /** Whether there is an output to play a session on: an open device or a parked one. */
    virtual bool hasOutput() const = 0;

    /** Call regularly, with juce::Time::getMillisecondCounterHiRes(): closes a device that stopped
        calling back and tries the default output again, and parks the device once it has gone
        unneeded for a while. */
    virtual void check (bool outputNeeded, double nowMs) = 0;

    /** Lets the sound die away rather than be cut mid-waveform when the device closes; nothing where
        no device is open or the fade has begun already. */
    virtual void fadeOut() = 0;

    /** The device manager, for the speakers dialog, which shows and changes the device in use. */
    virtual juce::AudioDeviceManager& deviceManager() noexcept = 0;
};
