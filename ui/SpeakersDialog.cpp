// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SpeakersDialog.h"

#include "ui/CalmLook.h"
#include "ui/Palette.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace
{

/** JUCE's device selector in the dialog's own look, growing with the rows it shows. */
class SpeakersSelector : public juce::AudioDeviceSelectorComponent
{
public:
    explicit SpeakersSelector (juce::AudioDeviceManager& manager)
        : juce::AudioDeviceSelectorComponent (manager, 0, 0, 1, 2, false, false, true, true)
    {
        setLookAndFeel (&look);
    }

    ~SpeakersSelector() override { setLookAndFeel (nullptr); }

    // The settings panel sizes itself to its rows, for instance when the advanced settings show, but
    // the selector would keep its old height and cut them off: it takes the panel's new height, and
    // the dialog, sized to its content, follows.
    void childBoundsChanged (juce::Component*) override { resized(); }

private:
    CalmDialogLook look{Palette::backgroundColour};
};

} // namespace

juce::DialogWindow* launchSpeakersDialog (juce::AudioDeviceManager& deviceManager)
{
    auto selector = std::make_unique<SpeakersSelector> (deviceManager);
    selector->setSize (480, 320);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Choose speakers";
    options.dialogBackgroundColour = Palette::backgroundColour;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    return options.launchAsync();
}
