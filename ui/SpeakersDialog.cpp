#include "ui/SpeakersDialog.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

juce::DialogWindow* launchSpeakersDialog (juce::AudioDeviceManager& deviceManager)
{
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 0, 1, 2, false,
                                                                          false, true, true);
    selector->setSize (480, 320);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Choose speakers";
    options.dialogBackgroundColour = juce::Colour (0xfff5f3eb);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    return options.launchAsync();
}
