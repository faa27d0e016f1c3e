// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/DeviceWatchdog.h"

#include <utility>

// Compares the callback count between checks to tell a running device from a stalled one; a stall
// or a failed open sets reopening, and later checks retry the default output until one finds a
// device.
DeviceWatchdog::DeviceWatchdog (juce::AudioDeviceManager& manager, DefaultOutput& output,
                                StallHandler onStalled)
    : deviceManager (manager)
    , defaultOutput (output)
    , onStalledDeviceClosed (std::move (onStalled))
{
}

DeviceWatchdog::~DeviceWatchdog()
{
    // The manager keeps a bare pointer to the counter, so it must let go before the member is
    // destroyed.
    deviceManager.removeAudioCallback (&counter);
}

void DeviceWatchdog::watch()
{
    deviceManager.addAudioCallback (&counter);
}

void DeviceWatchdog::check (double nowMs)
{
    const bool heldUp = nowMs - lastCheckMs > heldUpMs;
    lastCheckMs = nowMs;

    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
    {
        // Makes the next device count as new, even one allocated at the same address.
        watchedDevice = nullptr;

        if (reopening && nowMs >= nextRetryMs)
        {
            nextRetryMs = nowMs + retryMs;
            defaultOutput.open (DefaultOutput::retryWaitMs);
        }

        return;
    }

    const auto count = counter.count();

    // Any difference is progress, so the counter may wrap around. With the last progress at 5000
    // ms, an unchanged count closes the device at the first check from 7000 ms on.
    if (device != watchedDevice || count != countAtLastProgress || heldUp)
    {
        watchedDevice = device;
        countAtLastProgress = count;
        lastProgressMs = nowMs;
        reopening = false;
        return;
    }

    if (nowMs - lastProgressMs >= stallMs)
        closeStalledDevice (*device, nowMs);
}

void DeviceWatchdog::retryDefaultOutput (double nowMs)
{
    watchedDevice = nullptr;
    reopening = true;
    nextRetryMs = nowMs + retryMs;
}

void DeviceWatchdog::closeStalledDevice (juce::AudioIODevice& device, double nowMs)
{
    // Read first, because closing destroys the device this reference points to.
    const auto blockSize = device.getCurrentBufferSizeSamples();
    const auto sampleRate = device.getCurrentSampleRate();

    deviceManager.closeAudioDevice();
    retryDefaultOutput (nowMs);

    onStalledDeviceClosed (blockSize, sampleRate);
}
