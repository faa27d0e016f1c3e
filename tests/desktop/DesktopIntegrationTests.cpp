#include "desktop/DesktopIntegration.h"

#include "FakeOutputDevice.h"
#include "MeditationViewProbe.h"
#include "MessagePump.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace
{

/** What the stand-in portal has been asked so far: one line per call. */
juce::StringArray portalRecord()
{
    juce::StringArray lines;
    lines.addLines (juce::File (std::getenv ("QUENARI_PORTAL_LOG")).loadFileAsString());
    return lines;
}

int countOf (const juce::String& call)
{
    int count = 0;

    for (const auto& line : portalRecord())
        if (line.startsWith (call + " "))
            ++count;

    return count;
}

/** A view whose output is a fake sound server driven block by block, so that a session runs to its end
    in a moment, connected to the desktop as the application connects it. */
class DesktopIntegrationOnFakeOutput : public ::testing::Test
{
protected:
    TemporaryHome home;
    FakeSoundServer server;
    juce::DocumentWindow window{"Quenari", juce::Colours::white, 0, false};
    std::unique_ptr<MeditationView> view;

    // The view's device works on the server, so the view closes first.
    ~DesktopIntegrationOnFakeOutput() override { view.reset(); }

    MeditationViewProbe openOnFakeOutput()
    {
        view = std::make_unique<MeditationView>();
        MeditationViewProbe probe{*view};
        probe.deviceManager().addAudioDeviceType (std::make_unique<FakeOutputType> (server));
        probe.deviceManager().setCurrentAudioDeviceType ("Fake", true);
        return probe;
    }

    /** Runs the message loop until done() holds, with the output playing on, so that the view never
        takes the device for lost. */
    bool keepPlayingUntil (const std::function<bool()>& done)
    {
        return pumpMessagesUntil (
            [&]
            {
                server.deliverBlock();
                return done();
            },
            10000.0);
    }

    void play (double seconds)
    {
        const auto blocks =
            static_cast<int> (std::ceil (seconds * FakeSoundServer::sampleRate / FakeSoundServer::blockSize));
        for (int i = 0; i < blocks; ++i)
            server.deliverBlock();
    }
};

TEST_F (DesktopIntegrationOnFakeOutput, aSessionThatRunsToItsEndLetsTheComputerSleepAgain)
{
    const auto probe = openOnFakeOutput();
    ASSERT_TRUE (probe.hasDevice());
    // A one-minute session, which the length box does not offer, keeps the test short.
    probe.engine().minutes.store (1);
    const DesktopIntegration desktop (window, *view);
    pumpMessagesFor (100);

    view->pressStartButton();
    play (0.1);
    ASSERT_TRUE (keepPlayingUntil ([] { return countOf ("inhibit") == 1; }));

    play (50.0);
    pumpMessagesFor (200);
    ASSERT_EQ (probe.engine().sessionState.load(), MeditationEngine::finishing);
    EXPECT_EQ (countOf ("close"), 0) << "the end fade is still the session";

    play (11.0);
    ASSERT_EQ (probe.engine().sessionState.load(), MeditationEngine::complete);
    EXPECT_TRUE (keepPlayingUntil ([] { return countOf ("close") == 1; }));
    EXPECT_EQ (probe.engine().sessionState.load(), MeditationEngine::complete);
    EXPECT_EQ (countOf ("inhibit"), 1);
}

} // namespace
