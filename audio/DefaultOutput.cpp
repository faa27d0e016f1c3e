// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/DefaultOutput.h"

#include <alsa/asoundlib.h>

// Puts a probe of the sound server before every attempt, so that JUCE opens a device only after an
// answer that is not silent.
DefaultOutput::DefaultOutput (juce::AudioDeviceManager& manager)
    : deviceManager (manager)
{
}

bool DefaultOutput::open (int waitMs)
{
    const auto answer = probe.ask (waitMs);
    if (!answer.has_value() || answer->silent)
        return false;

    // Attempts that got no usable answer leave triedBefore false, so only a try after a real one
    // pays for a new scan.
    if (triedBefore)
        relistDevices();
    triedBefore = true;

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.bufferSize = preferredBlockSize;
    setup.sampleRate = answer->rate.value_or (0.0);
    deviceManager.initialise (0, 2, nullptr, true, {}, &setup);
    return deviceManager.getCurrentAudioDevice() != nullptr;
}

void DefaultOutput::relistDevices()
{
    // Must come before the scan, which would otherwise work from the configuration ALSA has
    // cached.
    snd_config_update_free_global();
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->scanForDevices();
}
