// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MeditationView.h"

#include "FindDialog.h"
#include "MeditationViewProbe.h"
#include "MessagePump.h"
#include "TemporaryHome.h"
#include "TestSinkRate.h"
#include "ViewImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

/** A view with an output device: these tests run with a private PulseAudio daemon and its null sink. */
class MeditationViewWithDevice : public ::testing::Test
{
protected:
    // The order of these members matters: home is constructed before view and destroyed after it,
    // so the view's whole life falls within home's, and probe comes last because it is built from
    // *view.
    TemporaryHome home;
    std::unique_ptr<ViewWithParts> view = std::make_unique<ViewWithParts>();
    MeditationViewProbe probe{*view};

    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below can rely on
    // a device being there.
    void SetUp() override { ASSERT_TRUE (probe.hasDevice()) << "the null sink should give an output device"; }
};

TEST_F (MeditationViewWithDevice, idleWithADeviceTheViewIsReadyAndStartIsEnabled)
{
    probe.tick();

    EXPECT_TRUE (probe.startButton().isEnabled());
    EXPECT_EQ (probe.startButton().getButtonText(), "Start");
    EXPECT_TRUE (
        showsText (paintView (*view), "Ready when you are", {40, 240, 680, 36}, 23.0f, headingColour, 32));
}

TEST_F (MeditationViewWithDevice, theDeviceRunsInLargeBlocksSoTheSoundServerWakesSeldom)
{
    auto* device = probe.deviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), preferredBlockSize);
}

TEST_F (MeditationViewWithDevice, theDeviceRunsAtTheSoundServersRateSoNothingIsResampled)
{
    auto* device = probe.deviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // Checked first, because two rates of zero would also compare equal and prove nothing.
    ASSERT_GT (testSinkRate(), 0.0);
    EXPECT_EQ (device->getCurrentSampleRate(), testSinkRate());
}

TEST_F (MeditationViewWithDevice, theAudioThreadRunsInRealTimeWhereTheSystemAllowsIt)
{
    // The id stays 0 until the audio thread is known, and it must not be used before then:
    // sched_getscheduler takes 0 to mean the calling thread, so the check would look at the test's
    // own thread.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.realtimeAudioThread().audioThreadId() != 0; }, 5000));

    rlimit limit{};
    ASSERT_EQ (getrlimit (RLIMIT_RTPRIO, &limit), 0);
    // Linux lets root, or a process whose soft RLIMIT_RTPRIO is above 0, ask for a real-time
    // policy. An ordinary user with limit 0 is therefore expected to get SCHED_OTHER, and with
    // limit 20 SCHED_RR.
    const bool allowed = geteuid() == 0 || limit.rlim_cur > 0;

    // The policy has to match in both directions. A thread that has already ended gives -1, which
    // equals neither value.
    EXPECT_EQ (sched_getscheduler (probe.realtimeAudioThread().audioThreadId()),
               allowed ? SCHED_RR : SCHED_OTHER)
        << "RLIMIT_RTPRIO " << limit.rlim_cur << ", user " << geteuid();
}

TEST_F (MeditationViewWithDevice, theSoundServersClientThreadRunsInRealTimeWhereTheSystemAllowsIt)
{
    // libpulse's name for the thread that ALSA's PulseAudio plugin runs for an open device.
    juce::Array<int> clientThreads;
    // Each thread of the process has a directory here, named by its thread id, and its comm file
    // holds the thread's name followed by a newline, hence the trim.
    for (const auto& task :
         juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "threaded-ml")
            clientThreads.add (task.getFileName().getIntValue());
    // With no matching thread the loop below would check nothing and the test would pass.
    ASSERT_FALSE (clientThreads.isEmpty()) << "the null sink is reached through ALSA's PulseAudio plugin";

    rlimit limit{};
    ASSERT_EQ (getrlimit (RLIMIT_RTPRIO, &limit), 0);
    const bool allowed = geteuid() == 0 || limit.rlim_cur > 0;

    for (const auto thread : clientThreads)
        EXPECT_EQ (sched_getscheduler (thread), allowed ? SCHED_RR : SCHED_OTHER)
            << "thread " << thread << ", RLIMIT_RTPRIO " << limit.rlim_cur << ", user " << geteuid();
}

TEST_F (MeditationViewWithDevice, startIsDisabledOnlyWhileTheSessionFinishes)
{
    const std::pair<int, bool> enabledByState[] = {
        {MeditationEngine::idle, true},
        {MeditationEngine::running, true},
        {MeditationEngine::finishing, false},
        {MeditationEngine::complete, true},
    };

    // With no command posted and no session active, the engine leaves the published state alone.
    for (const auto& [state, enabled] : enabledByState)
    {
        SCOPED_TRACE ("state " + juce::String (state));
        // Writing the published state directly shows the view each state without playing a session
        // through; the tick then lets the button follow it.
        probe.engine().sessionState.store (state);
        probe.tick();
        EXPECT_EQ (probe.startButton().isEnabled(), enabled);
    }
}

TEST_F (MeditationViewWithDevice, startRunsASessionOnTheDeviceAndStopFadesItOut)
{
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.startButton().isEnabled(); }, 10000));

    // triggerClick only posts the click, so nothing happens until the message loop is pumped.
    probe.startButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return probe.engine().sessionState.load() == MeditationEngine::running; }, 10000));
    EXPECT_EQ (probe.startButton().getButtonText(), "Stop");
    EXPECT_TRUE (probe.startButton().isEnabled());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.engine().elapsedSeconds.load() > 0.2; }, 10000))
        << "the session's time should run on the device";

    // The same button stops a running session.
    probe.startButton().triggerClick();
    // Waits for the caption rather than the engine's state, so that the view has caught up before
    // the button's enabled flag is read.
    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return probe.startButton().getButtonText() == "Finishing..."; }, 10000));
    EXPECT_FALSE (probe.startButton().isEnabled());

    // The stop fade lasts three seconds; the device's buffering adds a little.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.startButton().getButtonText() == "Start"; }, 20000));
    // A stopped session ends in idle. The caption and the enabled button alone would not tell that
    // from complete, which also leaves the button enabled.
    EXPECT_EQ (probe.engine().sessionState.load(), MeditationEngine::idle);
    EXPECT_TRUE (probe.startButton().isEnabled());
}

/** WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white). */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 channel)
        {
            const double v = channel / 255.0;
            // Undoes the sRGB curve, which is a straight line near black and a power above it.
            // Channel 128 is about 0.502 and becomes about 0.216; 255 stays 1.
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const double first = luminance (a);
    const double second = luminance (b);
    // Taking the larger luminance on top makes the order of the arguments irrelevant. The 0.05
    // keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max (first, second) + 0.05) / (std::min (first, second) + 0.05);
}

/** The strongest contrast any pixel of area has with the colour behind it: that of its text's core. */
double strongestContrast (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour behind)
{
    // 1 is the lowest possible ratio, so an empty area returns it and fails any readable
    // threshold.
    double strongest = 1.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = std::max (strongest, contrast (picture.getPixelAt (x, y), behind));
    return strongest;
}

// Collects the visible descendants of root that are a Kind, parents before their children; root
// itself is not tested. The pointers are not owned and last only as long as the components.
template <typename Kind>
std::vector<Kind*> visibleOfKind (juce::Component& root)
{
    std::vector<Kind*> found;
    // A std::function, because the lambda has to call itself by name.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // Skips the hidden component's whole subtree, since its children can't be seen either,
            // even if their own flag says visible.
            if (!child->isVisible())
                continue;
            if (auto* wanted = dynamic_cast<Kind*> (child))
                found.push_back (wanted);
            // Goes on below a match too, so nested components of the same kind are found.
            visit (*child);
        }
    };
    visit (root);
    return found;
}

class SpeakersDialogWithDevice : public MeditationViewWithDevice
{
protected:
    // Null until openDialog finds the window; the fixture doesn't delete it.
    juce::DialogWindow* dialog = nullptr;

    void openDialog()
    {
        probe.speakersButton().triggerClick();
        // The condition stores what it finds on each poll, so dialog is set as soon as the window
        // turns up.
        ASSERT_TRUE (
            pumpMessagesUntil ([&] { return (dialog = findDialog ("Choose speakers")) != nullptr; }, 5000));
        // Gives messages posted during opening time to run before anything is measured or drawn.
        pumpMessagesFor (100);
    }

    /** Every text the dialog shows, as a label's area, and how strongly it stands out. */
    void expectEveryLabelReadable()
    {
        const auto picture = dialog->createComponentSnapshot (dialog->getLocalBounds());
        const auto labels = visibleOfKind<juce::Label> (*dialog);
        ASSERT_FALSE (labels.empty());

        for (auto* label : labels)
        {
            // An empty label draws no text, so its contrast would stay near 1 and fail for no
            // reason.
            if (label->getText().isEmpty())
                continue;
            SCOPED_TRACE (label->getText());
            // A label's bounds are relative to its parent, while the picture uses the dialog's
            // coordinates. Clipping keeps the scan inside the picture: pixels outside it read as
            // transparent black, which would count as strong contrast on a light background.
            const auto area = dialog->getLocalArea (label->getParentComponent(), label->getBounds())
                                  .getIntersection (dialog->getLocalBounds());
            // Attached labels stand on the dialog's background, a combo box's text on the box.
            const auto behind = picture.getPixelAt (area.getX() + 1, area.getY() + 1);
            // 4.5 is WCAG's AA minimum for text of normal size.
            EXPECT_GE (strongestContrast (picture, area, behind), 4.5);
        }
    }
};

TEST_F (SpeakersDialogWithDevice, everyTextInTheDialogStandsOutFromWhatIsBehindIt)
{
    openDialog();
    expectEveryLabelReadable();

    // The channel list draws its rows' names itself.
    const auto lists = visibleOfKind<juce::ListBox> (*dialog);
    ASSERT_FALSE (lists.empty());
    const auto picture = dialog->createComponentSnapshot (dialog->getLocalBounds());
    for (auto* list : lists)
    {
        const auto area = dialog->getLocalArea (list->getParentComponent(), list->getBounds());
        const auto behind = picture.getPixelAt (area.getRight() - 30, area.getY() + 8);
        // Only the first row is scanned, without its rightmost 30 pixels. For a list from x = 20
        // to 320 that covers 20 to 289, and the background sample at x = 290 lies just beyond it.
        const auto firstRow = area.withHeight (list->getRowHeight()).withTrimmedRight (30);
        EXPECT_GE (strongestContrast (picture, firstRow, behind), 4.5) << "the first channel's name";
    }
}

TEST_F (SpeakersDialogWithDevice, showingTheAdvancedSettingsGrowsTheDialogSoThatEveryRowIsInside)
{
    openDialog();
    const auto heightBefore = dialog->getHeight();

    juce::TextButton* advanced = nullptr;
    for (auto* button : visibleOfKind<juce::TextButton> (*dialog))
        if (button->getButtonText().startsWith ("Show advanced"))
            advanced = button;
    ASSERT_NE (advanced, nullptr);
    advanced->triggerClick();
    // The button changes its own caption when the settings open, which is the sign that the click
    // has been handled.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return advanced->getButtonText().startsWith ("Hide"); }, 2000));
    pumpMessagesFor (100);

    EXPECT_GT (dialog->getHeight(), heightBefore);
    const auto inside = dialog->getLocalBounds();
    std::vector<juce::Component*> rows;
    // Gathered after the settings have opened, because only visible components are found.
    for (auto* box : visibleOfKind<juce::ComboBox> (*dialog))
        rows.push_back (box);
    for (auto* button : visibleOfKind<juce::TextButton> (*dialog))
        rows.push_back (button);
    EXPECT_GE (rows.size(), 4u) << "output, sample rate, buffer size and the buttons";

    for (auto* row : rows)
    {
        const auto area = dialog->getLocalArea (row->getParentComponent(), row->getBounds());
        // contains holds only if the whole row fits, so one cut off at the bottom edge fails as
        // well.
        EXPECT_TRUE (inside.contains (area)) << area.toString() << " is outside " << inside.toString();
    }

    // Takes a new picture, so the labels that have just appeared are checked too.
    expectEveryLabelReadable();
}

} // namespace
