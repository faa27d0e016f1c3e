// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <juce_gui_basics/juce_gui_basics.h>

/** Opens the "Choose speakers" dialog on the device manager: JUCE's device selector, modal, deleting
    itself when closed. A device chosen there is in use at once and is not remembered.

    Returns the dialog, which acts on the device manager for as long as it lives: its opener must
    delete it before the device manager goes, should it still be open then.
*/
juce::DialogWindow* launchSpeakersDialog (juce::AudioDeviceManager&);
