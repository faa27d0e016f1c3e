// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/SoundServerProbe.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The block size asked of the output device. Larger blocks wake the sound server, and the app, less
    often, at the price of delay: the device holds two blocks (the JUCE patch named two-periods), and
    through PulseAudio a moved slider is heard three to four blocks after the click. With 2560 samples at
    48 kHz that is 160 to 215 ms, within a quarter of a second, and a quit hears the sound die away within
    its 300 ms; with 3072 the slider took up to 256 ms. A device that does not offer this size keeps its
    own default. */
inline constexpr int preferredBlockSize = 2560;

/** Opens the default output device, with no inputs, two outputs, preferredBlockSize and the sound
    server's own rate (JUCE's choice of rate where no server answers), once the sound server has been
    heard from.

    Through ALSA's PulseAudio plugin, opening a device waits for the server for as long as the plugin
    allows, half a minute, on whatever thread opens it. So the server is asked first, off the message
    thread, with a deadline; a server that took the connection and said nothing, or did not answer in
    time, is not opened on: the caller tries again later. Message thread only.
*/
class DefaultOutput
{
public:
    /** How long a first open waits for the sound server's answer, before the window shows without a
        device: long enough for a server that is merely slow, short enough for a window that appears
        at once. */
    static constexpr int firstWaitMs = soundServerQueryTimeoutMs;
    /** How long a later try waits on the message thread; an answer that comes later is taken by the
        next try. */
    static constexpr int retryWaitMs = 50;

    explicit DefaultOutput (juce::AudioDeviceManager&);

    /** Opens the default output once the sound server has answered, waiting up to waitMs for it.
        Returns whether a device is open. */
    bool open (int waitMs);

private:
    juce::AudioDeviceManager& deviceManager;
    SoundServerProbe probe;
    bool triedBefore = false;

    /** Has ALSA read its configuration again and JUCE list the devices again: whether ALSA's default
        is the PulseAudio plugin is settled when its configuration is read, from whether a server
        answered then. */
    void relistDevices();

    JUCE_DECLARE_NON_COPYABLE (DefaultOutput)
};
