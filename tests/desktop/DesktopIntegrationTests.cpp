// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopIntegration.h"

#include "FakeOutputDevice.h"
#include "MeditationViewProbe.h"
#include "MessagePump.h"
#include "TemporaryHome.h"

#include "audio/RealtimeAudioThread.h"
#include "engine/MeditationEngine.h"
#include "engine/SessionRemote.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

const char* const playerName = "org.mpris.MediaPlayer2.quenari";
const char* const playerPath = "/org/mpris/MediaPlayer2";
const char* const playerInterface = "org.mpris.MediaPlayer2.Player";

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

/** What a client of the session bus printed, trimmed; "failed" where it did not succeed. The client
    runs to its end, so that a call it makes has been answered; the commands the answer handed to the
    message thread have run too. */
std::string runClient (const juce::StringArray& command)
{
    juce::ChildProcess client;

    if (!client.start (command, juce::ChildProcess::wantStdOut))
        return "failed";

    const auto output = client.readAllProcessOutput().trim();
    const auto succeeded = client.waitForProcessToFinish (20000) && client.getExitCode() == 0;

    // The service posts a command before it answers, so everything it posted runs before this.
    bool handedOver = false;
    juce::MessageManager::callAsync ([&handedOver] { handedOver = true; });
    pumpMessagesUntil ([&handedOver] { return handedOver; }, 10000.0);

    return succeeded ? output.toStdString() : "failed";
}

std::string playerctl (const juce::StringArray& arguments)
{
    juce::StringArray command{"playerctl", "--player=quenari"};
    command.addArray (arguments);
    return runClient (command);
}

/** A property of the player as busctl prints it: its type and value, "d 0.5". */
std::string propertyOf (const char* property)
{
    return runClient (
        {"busctl", "--user", "get-property", playerName, playerPath, playerInterface, property});
}

/** A method called through dbus-send, which waits for the answer. */
std::string call (const juce::String& interfaceAndMethod, const juce::StringArray& arguments = {})
{
    juce::StringArray command{"dbus-send",     "--session",
                              "--print-reply", "--dest=" + juce::String (playerName),
                              playerPath,      interfaceAndMethod};
    command.addArray (arguments);
    return runClient (command);
}

/** A session of the test's own: it records what the desktop asks of it, and shows what the test
    gives it. */
class RecordingSession : public SessionRemote
{
public:
    Summary summary() const override { return shown; }
    void pressStartButton() override { ++presses; }
    void moveVolumeSlider (double percent) override { volumeMoves.push_back (percent); }
    double elapsedSeconds() const noexcept override { return elapsed; }

    /** Shows a new summary, and says so as a view does. */
    void show (const Summary& summary)
    {
        shown = summary;

        if (onSummaryChange != nullptr)
            onSummaryChange();
    }

    void showState (int state)
    {
        auto summary = shown;
        summary.state = state;
        show (summary);
    }

    int presses = 0;
    std::vector<double> volumeMoves;
    double elapsed = 0.0;

private:
    Summary shown{MeditationEngine::idle, "Still water", 20, 0.5};
};

/** The desktop's side of a recording session, on the private session bus, with its stand-in portal;
    the desktop's clients are the real playerctl, dbus-send and busctl. */
class DesktopIntegrationWithRecordingSession : public ::testing::Test
{
protected:
    RecordingSession session;
    RealtimeAudioThread audioThread;
    int raises = 0;
    std::unique_ptr<DesktopIntegration> desktop =
        std::make_unique<DesktopIntegration> (session, audioThread, [this] { ++raises; });

    void SetUp() override
    {
        // The player appears on the bus moments after it is made.
        ASSERT_TRUE (pumpMessagesUntil ([] { return propertyOf ("PlaybackStatus") != "failed"; }, 20000.0));
    }
};

TEST_F (DesktopIntegrationWithRecordingSession, theDesktopsCommandsPressStartWhereTheButtonWouldDoWhatTheyAsk)
{
    struct Case
    {
        const char* command;
        int state;
        int presses;
    };
    // Start/Stop starts a session from idle or after one has completed, and stops a running one.
    const Case cases[] = {
        {"play-pause", MeditationEngine::idle, 1}, {"play-pause", MeditationEngine::running, 1},
        {"play", MeditationEngine::idle, 1},       {"play", MeditationEngine::complete, 1},
        {"play", MeditationEngine::running, 0},    {"play", MeditationEngine::finishing, 0},
        {"pause", MeditationEngine::running, 1},   {"pause", MeditationEngine::idle, 0},
        {"pause", MeditationEngine::complete, 0},  {"stop", MeditationEngine::finishing, 1},
        {"stop", MeditationEngine::idle, 0},
    };

    for (const auto& row : cases)
    {
        session.showState (row.state);
        session.presses = 0;
        ASSERT_NE (playerctl ({row.command}), "failed") << row.command;
        EXPECT_EQ (session.presses, row.presses) << row.command << " in state " << row.state;
    }

    EXPECT_TRUE (session.volumeMoves.empty());
    EXPECT_EQ (raises, 0);
}

TEST_F (DesktopIntegrationWithRecordingSession, aVolumeSetOnTheBusMovesTheSliderWithinItsRange)
{
    struct Case
    {
        const char* volume;
        double percent;
    };
    const Case cases[] = {{"0.4", 40.0}, {"1", 100.0}, {"0", 0.0}, {"1.5", 100.0}, {"-0.25", 0.0}};

    for (const auto& row : cases)
    {
        session.volumeMoves.clear();
        ASSERT_NE (call ("org.freedesktop.DBus.Properties.Set",
                         {"string:" + juce::String (playerInterface), "string:Volume",
                          "variant:double:" + juce::String (row.volume)}),
                   "failed");
        ASSERT_EQ (session.volumeMoves.size(), 1u) << row.volume;
        EXPECT_NEAR (session.volumeMoves.front(), row.percent, 1e-9) << row.volume;
    }

    EXPECT_EQ (session.presses, 0);
}

TEST_F (DesktopIntegrationWithRecordingSession, theDesktopsControlsShowTheSessionAsItChanges)
{
    EXPECT_EQ (playerctl ({"metadata", "xesam:title"}), "Still water") << "as the session stood at the start";

    struct Case
    {
        SessionRemote::Summary summary;
        const char* status;
        const char* volume;
        const char* length;
    };
    const Case cases[] = {
        {{MeditationEngine::running, "Night sky", 10, 0.25}, "Playing", "d 0.25", "600000000"},
        {{MeditationEngine::finishing, "Night sky", 10, 0.25}, "Playing", "d 0.25", "600000000"},
        {{MeditationEngine::complete, "Night sky", 10, 0.25}, "Stopped", "d 0.25", "600000000"},
        {{MeditationEngine::idle, "Forest rain", 0, 1.0}, "Stopped", "d 1", ""},
    };

    for (const auto& row : cases)
    {
        session.show (row.summary);
        EXPECT_EQ (playerctl ({"status"}), row.status) << row.status;
        EXPECT_EQ (playerctl ({"metadata", "xesam:title"}), row.summary.soundName);
        // A session with no time limit has no length, which the format prints as nothing.
        EXPECT_EQ (playerctl ({"metadata", "--format", "{{mpris:length}}"}), row.length)
            << row.summary.minutes;
        EXPECT_EQ (propertyOf ("Volume"), row.volume);
    }
}

TEST_F (DesktopIntegrationWithRecordingSession, thePositionIsTheSessionsElapsedTimeWhileItPlays)
{
    session.elapsed = 12.5;
    EXPECT_EQ (propertyOf ("Position"), "x 0") << "a stopped player stands at the start";

    session.showState (MeditationEngine::running);
    EXPECT_EQ (propertyOf ("Position"), "x 12500000");

    session.elapsed = 61.25;
    EXPECT_EQ (propertyOf ("Position"), "x 61250000") << "read from the session, not from the last change";
}

TEST_F (DesktopIntegrationWithRecordingSession, theDesktopsRaiseIsHandedOnToTheWindow)
{
    ASSERT_NE (call ("org.mpris.MediaPlayer2.Raise"), "failed");
    EXPECT_EQ (raises, 1);
    EXPECT_EQ (session.presses, 0);
}

TEST_F (DesktopIntegrationWithRecordingSession, theComputerStaysAwakeFromStartUntilTheSessionHasEnded)
{
    EXPECT_EQ (countOf ("inhibit"), 0) << "nothing plays";

    session.showState (MeditationEngine::running);
    ASSERT_TRUE (pumpMessagesUntil ([] { return countOf ("inhibit") == 1; }, 10000.0));

    session.showState (MeditationEngine::finishing);
    EXPECT_EQ (playerctl ({"status"}), "Playing");
    EXPECT_EQ (countOf ("close"), 0) << "the end fade is still the session";

    session.showState (MeditationEngine::complete);
    EXPECT_TRUE (pumpMessagesUntil ([] { return countOf ("close") == 1; }, 10000.0));
    EXPECT_EQ (countOf ("inhibit"), 1);
}

TEST_F (DesktopIntegrationWithRecordingSession, onceGoneItNoLongerFollowsTheSession)
{
    ASSERT_NE (session.onSummaryChange, nullptr);
    desktop = nullptr;
    EXPECT_EQ (session.onSummaryChange, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([] { return propertyOf ("PlaybackStatus") == "failed"; }, 10000.0))
        << "the player has left the bus";
}

/** A view whose output is a fake sound server driven block by block, so that a session runs to its end
    in a moment, connected to the desktop as the application connects it. */
class DesktopIntegrationOnFakeOutput : public ::testing::Test
{
protected:
    TemporaryHome home;
    FakeSoundServer server;
    std::unique_ptr<ViewWithParts> view;

    // The view's device works on the server, so the view closes first.
    ~DesktopIntegrationOnFakeOutput() override { view.reset(); }

    MeditationViewProbe openOnFakeOutput()
    {
        view = std::make_unique<ViewWithParts>();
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
    // Raise is not asked for here.
    const DesktopIntegration desktop (*view, view->parts.output.audioThreadScheduling(), [] {});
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
