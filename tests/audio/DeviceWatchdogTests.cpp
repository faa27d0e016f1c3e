// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/DeviceWatchdog.h"

#include "FakeOutputDevice.h"
#include "RealtimeGuard.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace
{

/** A device manager on the fake sound server, watched, with a clock the test moves by hand in
    the view's 50 ms ticks. */
class DeviceWatchdogTest : public ::testing::Test
{
protected:
    // Declared first so that it is destroyed last: the manager's open device detaches itself from
    // the server as it closes.
    FakeSoundServer server;
    juce::AudioDeviceManager deviceManager;
    DefaultOutput defaultOutput{deviceManager};
    std::optional<std::pair<int, double>> stalledDevice;
    int stalls = 0;
    // The callback writes to the stall records above, so those must outlive the watchdog.
    DeviceWatchdog watchdog{deviceManager, defaultOutput,
                            [this] (int size, double rate) { recordStall (size, rate); }};
    double now = 100000.0;

    // The fake type goes in before anything is opened: JUCE creates the platform's own types only
    // while its list is empty, so no real device can be picked. This open already counts as an
    // attempt on the server, which is why the tests compare differences.
    DeviceWatchdogTest()
    {
        deviceManager.addAudioDeviceType (std::make_unique<FakeOutputType> (server));
        defaultOutput.open (DefaultOutput::firstWaitMs);
        watchdog.watch();
    }

    // Keeps the last report and a count, so a stall reported twice shows up as well.
    void recordStall (int blockSize, double sampleRate)
    {
        stalledDevice = {blockSize, sampleRate};
        ++stalls;
    }

    bool hasDevice() const { return deviceManager.getCurrentAudioDevice() != nullptr; }

    /** Runs the view's timer for milliseconds, the device delivering a block before each tick or not. */
    void run (double milliseconds, bool deliverBlocks)
    {
        for (double elapsed = 0.0; elapsed < milliseconds; elapsed += 50.0)
        {
            if (deliverBlocks)
                server.deliverBlock();
            now += 50.0;
            watchdog.check (now);
        }
    }
};

TEST_F (DeviceWatchdogTest, aDeviceThatKeepsCallingBackStaysOpen)
{
    ASSERT_TRUE (hasDevice());
    run (10000.0, true);
    EXPECT_TRUE (hasDevice());
    EXPECT_EQ (stalls, 0);
}

TEST_F (DeviceWatchdogTest, aDeviceSilentForTwoSecondsIsClosedAndItsOwnerTold)
{
    run (1000.0, true);
    // The two silent runs bracket the limit: 100 ms short of it, then 50 ms past it. The server is
    // still up, so the checks must come before a retry, a second later, opens the device again.
    run (DeviceWatchdog::stallMs - 100.0, false);
    EXPECT_TRUE (hasDevice()) << "not yet two seconds";
    EXPECT_EQ (stalls, 0);

    run (150.0, false);
    EXPECT_FALSE (hasDevice());
    ASSERT_EQ (stalls, 1);
    EXPECT_EQ (stalledDevice->first, FakeSoundServer::blockSize);
    EXPECT_EQ (stalledDevice->second, FakeSoundServer::sampleRate);
}

TEST_F (DeviceWatchdogTest, afterAStallTheDefaultOutputIsTriedEverySecondUntilItOpens)
{
    run (500.0, true);
    // The open device stays open when the server goes down. The missing blocks make the stall;
    // this makes the retries after it fail.
    server.up = false;
    run (2100.0, false);
    ASSERT_FALSE (hasDevice());
    const auto attemptsAtStall = server.openAttempts;

    run (5000.0, false);
    EXPECT_FALSE (hasDevice());
    EXPECT_NEAR (server.openAttempts - attemptsAtStall, 5, 1) << "about one attempt a second";

    server.up = true;
    // Just over one second, so a retry falls due within this run wherever the last one fell.
    run (1050.0, false);
    EXPECT_TRUE (hasDevice());

    // The reopened device is watched afresh, not taken for stalled on arrival.
    run (5000.0, true);
    EXPECT_TRUE (hasDevice());
    EXPECT_EQ (stalls, 1);
}

TEST_F (DeviceWatchdogTest, aDeviceOpenedMeanwhileEndsTheRetries)
{
    run (500.0, true);
    server.up = false;
    run (2100.0, false);
    ASSERT_FALSE (hasDevice());

    server.up = true;
    defaultOutput.open (DefaultOutput::firstWaitMs);
    // The watchdog learns of the new device from its own ticks: this run lets it see the device
    // and drop the retries before the close below.
    run (500.0, true);
    ASSERT_TRUE (hasDevice());

    // Closed by the user now: no retries follow.
    deviceManager.closeAudioDevice();
    const auto attempts = server.openAttempts;
    run (5000.0, false);
    EXPECT_FALSE (hasDevice());
    EXPECT_EQ (server.openAttempts, attempts);
}

TEST_F (DeviceWatchdogTest, withoutADeviceFromTheStartNothingIsRetried)
{
    deviceManager.closeAudioDevice();
    const auto attempts = server.openAttempts;

    // A closed device delivers no blocks either, but that must count neither as a stall nor as a
    // reason to reopen it.
    run (5000.0, false);
    EXPECT_EQ (server.openAttempts, attempts);
    EXPECT_EQ (stalls, 0);
}

TEST_F (DeviceWatchdogTest, toldOfAnOutputThatWouldNotOpenItTriesTheDefaultOutputEverySecond)
{
    // A device closed while nothing plays, which would not open again when it was wanted.
    run (500.0, true);
    deviceManager.closeAudioDevice();
    server.up = false;
    run (3000.0, false);
    const auto attemptsBefore = server.openAttempts;

    // Starts the retries by hand, as there was no stall to start them. The baseline is taken just
    // before, so the difference counts these attempts alone.
    watchdog.retryDefaultOutput (now);
    run (3050.0, false);
    EXPECT_NEAR (server.openAttempts - attemptsBefore, 3, 1) << "about one attempt a second";
    EXPECT_FALSE (hasDevice());

    server.up = true;
    run (1050.0, false);
    EXPECT_TRUE (hasDevice());
    EXPECT_EQ (stalls, 0) << "no device stalled: none was open";
}

TEST_F (DeviceWatchdogTest, aDeviceClosedAndOpenedAgainIsWatchedForAStallAsBefore)
{
    run (500.0, true);
    deviceManager.closeAudioDevice();
    run (10000.0, false);
    EXPECT_EQ (stalls, 0);

    deviceManager.restartLastAudioDevice();
    // watch() ran once, in the fixture's constructor, and has to hold for a device opened later
    // too.
    run (500.0, true);
    run (DeviceWatchdog::stallMs + 100.0, false);
    EXPECT_FALSE (hasDevice());
    EXPECT_EQ (stalls, 1);
}

TEST_F (DeviceWatchdogTest, aHeldUpMessageThreadIsNotTakenForAStalledDevice)
{
    run (500.0, true);

    // The message thread comes back after five seconds; the device has had no chance to show life.
    now += 5000.0;
    // A single check after a gap longer than the stall limit: time that passed without checks must
    // not count as the device's silence.
    watchdog.check (now);
    EXPECT_TRUE (hasDevice());

    run (1000.0, true);
    EXPECT_TRUE (hasDevice());
    EXPECT_EQ (stalls, 0);
}

TEST (CallbackCounter, countsBlocksAndStartsAndOutputsSilence)
{
    CallbackCounter counter;
    std::array<float, 64> left{}, right{};
    left.fill (0.5f);
    right.fill (-0.5f);
    // The null channel has to be skipped, and the one after it still silenced.
    float* outputs[] = {left.data(), nullptr, right.data()};

    counter.audioDeviceAboutToStart (nullptr);
    counter.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 3, 64, {});
    counter.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 3, 64, {});

    // One start and two blocks.
    EXPECT_EQ (counter.count(), 3u);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_EQ (left[i], 0.0f);
        EXPECT_EQ (right[i], 0.0f);
    }
}

TEST (CallbackCounter, aBlockNeitherAllocatesNorLocks)
{
    CallbackCounter counter;
    std::array<float, 512> left{}, right{};
    float* outputs[] = {left.data(), right.data()};

    int allocations = 0, releases = 0, locks = 0;
    {
        const quenari::testing::RealtimeGuard guard;
        for (int block = 0; block < 100; ++block)
            counter.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 512, {});
        // Read while the guard is alive but checked after it is gone, so that nothing the test
        // macros do is counted.
        allocations = guard.allocations();
        releases = guard.releases();
        locks = guard.locks();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (releases, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (counter.count(), 100u);
}

} // namespace
