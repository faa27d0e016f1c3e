// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audio/CallbackCounter.h"
#include "audio/DefaultOutput.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>

/** Notices an output device that has stopped calling back, closes it, and brings the default output
    back once it can be opened again.

    JUCE 7 does not notice when the sound server behind a device goes away: the device stays "open" and
    its callbacks simply stop. The watchdog counts the callbacks; when an open device has not called
    back for stallMs, it closes the device, so that the window asks for speakers, tells its owner, and
    tries the default output every retryMs until a device is open again, whether by its own retry or by
    the user's choice. With no device open it tries nothing by itself otherwise: a device closed on
    purpose while nothing plays stays closed. Message thread only, apart from the counter.
*/
class DeviceWatchdog
{
public:
    /** Told the block size and rate of a stalled device just after closing it. */
    using StallHandler = std::function<void (int blockSize, double sampleRate)>;

    static constexpr double stallMs = 2000.0;
    static constexpr double retryMs = 1000.0;
    /** A longer gap between two checks means the message thread itself was held up (a busy machine,
        a suspend): that says nothing about the device, so the wait for a stall starts again. */
    static constexpr double heldUpMs = 500.0;

    DeviceWatchdog (juce::AudioDeviceManager&, DefaultOutput&, StallHandler onStalledDeviceClosed);
    ~DeviceWatchdog();

    /** Starts counting the device manager's callbacks. */
    void watch();

    /** Looks at the device; call it regularly, with juce::Time::getMillisecondCounterHiRes(). */
    void check (double nowMs);

    /** Told that an output could not be opened when it was wanted: tries the default output every
        retryMs from nowMs on, as after a stall, until a device is open. */
    void retryDefaultOutput (double nowMs);

private:
    juce::AudioDeviceManager& deviceManager;
    DefaultOutput& defaultOutput;
    StallHandler onStalledDeviceClosed;
    CallbackCounter counter;
    juce::AudioIODevice* watchedDevice = nullptr;
    std::uint32_t countAtLastProgress = 0;
    double lastProgressMs = 0.0;
    double lastCheckMs = 0.0;
    double nextRetryMs = 0.0;
    bool reopening = false;

    void closeStalledDevice (juce::AudioIODevice&, double nowMs);

    JUCE_DECLARE_NON_COPYABLE (DeviceWatchdog)
};
