// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MeditationViewProbe.h"

#include <gtest/gtest.h>

/** Opens the view's output on the fake device type that the test has added: the first time by choosing
    the type, afterwards by reopening the device that was closed. */
inline void openFakeDevice (const MeditationViewProbe& probe)
{
    auto& deviceManager = probe.deviceManager();

    if (deviceManager.getCurrentAudioDeviceType() == "Fake")
        deviceManager.restartLastAudioDevice();
    else
        deviceManager.setCurrentAudioDeviceType ("Fake", true);

    ASSERT_TRUE (probe.hasDevice());
}
