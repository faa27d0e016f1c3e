// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/DefaultOutput.h"
#include "audio/DeviceWatchdog.h"
#include "audio/FadingPlayer.h"
#include "audio/OutputParking.h"
#include "audio/RealtimeAudioThread.h"
#include "audio/SessionOutput.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The output a session plays on: the default output device opened at the sound server's rate, the
    player that feeds it the source and can let it die away, the watchdog that brings a lost device
    back, the parking that closes it while nothing plays, and the real-time scheduling of its threads.

    Without a sound server that answers as it is built, it is built at once all the same, and the
    default output is tried again until one does, as after a server that went away. The source is
    played from the moment a device is open until the output is destroyed, so it must outlive the
    output. Message thread only.
*/
class AudioOutput : public SessionOutput
{
public:
    /** The longest the output waits as it closes, from fadeOut(), for the sound to die away: a device
        that plays far behind must not hold up a quit. */
    static constexpr double longestFadeMs = 270.0;

    /** onStalledDeviceClosed is told the block size and rate of a device that stopped calling back,
        just after it was closed: nothing calls the source while no device is open, so it can be
        prepared there as a device start would prepare it. */
    AudioOutput (juce::AudioSource& source, DeviceWatchdog::StallHandler onStalledDeviceClosed);

    /** After fadeOut(), waits until the device has played the faded sound before it closes, but no
        longer than longestFadeMs from fadeOut(). */
    ~AudioOutput() override;

    bool reopen() override;
    bool hasOutput() const override { return parking.hasOutput(); }

    /** Whether the device is closed while nothing plays, to be opened again by reopen(). */
    bool isParked() const noexcept { return parking.isParked(); }

    void check (bool outputNeeded, double nowMs) override;
    void fadeOut() override;

    juce::AudioDeviceManager& deviceManager() noexcept override { return manager; }

    /** The audio thread's scheduling, for asking on its behalf where it may not ask itself. */
    RealtimeAudioThread& audioThreadScheduling() noexcept { return realtimeAudioThread; }

private:
    juce::AudioDeviceManager manager;
    DefaultOutput defaultOutput{manager};
    FadingPlayer player;
    DeviceWatchdog watchdog;
    OutputParking parking{manager};
    RealtimeAudioThread realtimeAudioThread;
    // When fadeOut() faded the sound out, on the millisecond counter; negative before.
    double fadeStartedMs = -1.0;

    void waitUntilFadePlayed() const;

    JUCE_DECLARE_NON_COPYABLE (AudioOutput)
};
