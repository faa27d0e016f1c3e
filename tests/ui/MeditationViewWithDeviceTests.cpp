#include "ui/MeditationView.h"

#include "MeditationViewProbe.h"
#include "MessagePump.h"
#include "TemporaryHome.h"
#include "ViewImages.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

/** A view with an output device: these tests run with a private PulseAudio daemon and its null sink. */
class MeditationViewWithDevice : public ::testing::Test
{
protected:
    TemporaryHome home;
    std::unique_ptr<MeditationView> view = std::make_unique<MeditationView>();
    MeditationViewProbe probe{*view};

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
        probe.engine().sessionState.store (state);
        probe.tick();
        EXPECT_EQ (probe.startButton().isEnabled(), enabled);
    }
}

TEST_F (MeditationViewWithDevice, startRunsASessionOnTheDeviceAndStopFadesItOut)
{
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.startButton().isEnabled(); }, 10000));

    probe.startButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.startButton().getButtonText() == "Stop"; }, 10000));
    EXPECT_EQ (probe.engine().sessionState.load(), MeditationEngine::running);
    EXPECT_TRUE (probe.startButton().isEnabled());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.engine().elapsedSeconds.load() > 0.2; }, 10000))
        << "the session's time should run on the device";

    probe.startButton().triggerClick();
    ASSERT_TRUE (
        pumpMessagesUntil ([&] { return probe.startButton().getButtonText() == "Finishing..."; }, 10000));
    EXPECT_FALSE (probe.startButton().isEnabled());

    // The stop fade lasts three seconds; the device's buffering adds a little.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return probe.startButton().getButtonText() == "Start"; }, 20000));
    EXPECT_EQ (probe.engine().sessionState.load(), MeditationEngine::idle);
    EXPECT_TRUE (probe.startButton().isEnabled());
}

} // namespace
