// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/OutputParking.h"

// Times how long an open device goes unneeded, closes it after the grace period, and remembers in
// parked that the closing was its own.
OutputParking::OutputParking (juce::AudioDeviceManager& manager)
    : deviceManager (manager)
{
}

void OutputParking::check (bool outputNeeded, double nowMs)
{
    const bool open = deviceManager.getCurrentAudioDevice() != nullptr;

    // A device opened some other way meanwhile, such as the watchdog's retry, is the output now.
    if (open)
        parked = false;

    if (outputNeeded || !open)
    {
        unneededSinceMs.reset();
        return;
    }

    if (!unneededSinceMs.has_value())
        unneededSinceMs = nowMs;

    // A device first seen unneeded at 1000 ms is closed at the first check from 6000 ms on.
    if (nowMs - *unneededSinceMs >= graceMs)
    {
        deviceManager.closeAudioDevice();
        parked = true;
        unneededSinceMs.reset();
    }
}

bool OutputParking::reopen()
{
    unneededSinceMs.reset();

    // True here says that no reopening failed, not that a device is open.
    if (!parked)
        return true;

    // Cleared before the attempt, so that after a failure hasOutput() is false.
    parked = false;
    deviceManager.restartLastAudioDevice();
    return deviceManager.getCurrentAudioDevice() != nullptr;
}

bool OutputParking::hasOutput() const
{
    return parked || deviceManager.getCurrentAudioDevice() != nullptr;
}
