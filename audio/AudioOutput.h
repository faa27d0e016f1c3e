#pragma once

#include "audio/DefaultOutput.h"
#include "audio/DeviceWatchdog.h"
#include "audio/FadingPlayer.h"
#include "audio/OutputParking.h"
#include "audio/RealtimeAudioThread.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The output a session plays on: the default output device opened at the sound server's rate, the
    player that feeds it the source and can let it die away, the watchdog that brings a lost device
    back, the parking that closes it while nothing plays, and the real-time scheduling of its threads.

    Without a sound server that answers as it is built, it is built at once all the same, and the
    default output is tried again until one does, as after a server that went away. The source is
    played from the moment a device is open until the output is destroyed, so it must outlive the
    output. Message thread only.
*/
class AudioOutput
{
public:
    /** The longest waitUntilFadePlayed() waits, from fadeOut(), for the sound to die away: a device
        that plays far behind must not hold up a quit. */
    static constexpr double longestFadeMs = 270.0;

    /** onStalledDeviceClosed is told the block size and rate of a device that stopped calling back,
        just after it was closed: nothing calls the source while no device is open, so it can be
        prepared there as a device start would prepare it. */
    AudioOutput (juce::AudioSource& source, DeviceWatchdog::StallHandler onStalledDeviceClosed);
    ~AudioOutput();

    /** Opens a parked output for a session or the speakers dialog; where it cannot be opened, the
        output is left without a device, as when the sound server goes away, and the default output is
        tried again. Returns whether there is a device. */
    bool reopen();

    /** Whether there is an output to play a session on: an open device or a parked one. */
    bool hasOutput() const { return parking.hasOutput(); }

    /** Whether the device is closed while nothing plays, to be opened again by reopen(). */
    bool isParked() const noexcept { return parking.isParked(); }

    /** Call regularly, with juce::Time::getMillisecondCounterHiRes(): closes a device that stopped
        calling back and tries the default output again, and parks the device once it has gone
        unneeded for a while. */
    void check (bool outputNeeded, double nowMs);

    /** Lets the sound die away rather than be cut mid-waveform when the device closes; nothing where
        no device is open or the fade has begun already. */
    void fadeOut();

    /** After fadeOut(), waits until the device has played the faded sound, or longestFadeMs from
        fadeOut() at the most; at once where no fade began. */
    void waitUntilFadePlayed() const;

    /** The device manager, for the speakers dialog, which shows and changes the device in use. */
    juce::AudioDeviceManager& deviceManager() noexcept { return manager; }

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

    JUCE_DECLARE_NON_COPYABLE (AudioOutput)
};
