// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/OutputParking.h"

#include "audio/DefaultOutput.h"

#include "FakeOutputDevice.h"

#include <gtest/gtest.h>

namespace
{

/** A device manager on the fake sound server, with a clock the test moves by hand in the view's 50 ms
    ticks. */
class OutputParkingTest : public ::testing::Test
{
protected:
    // Outlives the manager, whose device reaches back to the server when it closes.
    FakeSoundServer server;
    juce::AudioDeviceManager deviceManager;
    DefaultOutput defaultOutput{deviceManager};
    OutputParking parking{deviceManager};
    double now = 100000.0;

    // Opens the fake output once, so server.openAttempts stands at 1 when a test begins.
    OutputParkingTest()
    {
        deviceManager.addAudioDeviceType (std::make_unique<FakeOutputType> (server));
        defaultOutput.open (DefaultOutput::firstWaitMs);
    }

    bool hasDevice() const { return deviceManager.getCurrentAudioDevice() != nullptr; }

    juce::String deviceName() const
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    /** Runs the view's ticks for milliseconds, the output needed all along or not at all. */
    void run (double milliseconds, bool needed)
    {
        for (double elapsed = 0.0; elapsed < milliseconds; elapsed += 50.0)
        {
            now += 50.0;
            parking.check (needed, now);
        }
    }

    // An ASSERT inside a helper ends the helper, not the test that called it, though the failure
    // is still recorded.
    void park()
    {
        run (OutputParking::graceMs + 100.0, false);
        ASSERT_TRUE (parking.isParked());
    }
};

TEST_F (OutputParkingTest, anOutputUnneededForTheGracePeriodIsClosedYetStillCountsAsTheOutput)
{
    ASSERT_TRUE (hasDevice());
    run (OutputParking::graceMs - 100.0, false);
    EXPECT_TRUE (hasDevice()) << "not yet the whole grace period";
    EXPECT_FALSE (parking.isParked());

    // The two runs add up to 50 ms past the grace period, so the period is over even if it is
    // counted from the first unneeded tick, 50 ms in.
    run (150.0, false);
    EXPECT_FALSE (hasDevice());
    EXPECT_TRUE (parking.isParked());
    EXPECT_TRUE (parking.hasOutput());

    run (60000.0, false);
    EXPECT_FALSE (hasDevice()) << "nothing opens a parked device but a reopen";
    // The one attempt is the constructor's: 1200 ticks while parked have added none.
    EXPECT_EQ (server.openAttempts, 1);
}

TEST_F (OutputParkingTest, whileNeededTheOutputStaysOpenAndTheGracePeriodStartsWhenItNoLongerIs)
{
    // Three grace periods of use: if the count ran from the start, the output would close at the
    // first unneeded tick.
    run (3 * OutputParking::graceMs, true);
    EXPECT_TRUE (hasDevice());

    run (OutputParking::graceMs - 100.0, false);
    EXPECT_TRUE (hasDevice());
    run (150.0, false);
    EXPECT_TRUE (parking.isParked());
}

TEST_F (OutputParkingTest, aReopenedOutputIsTheOneLastChosenAndGetsAGracePeriodOfItsOwn)
{
    // As the speakers dialog chooses.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = "Fake headphones";
    // An empty string means that JUCE opened the device; the true marks the setup as the user's
    // own choice.
    ASSERT_EQ (deviceManager.setAudioDeviceSetup (setup, true), juce::String());
    park();

    EXPECT_TRUE (parking.reopen());
    EXPECT_EQ (deviceName(), "Fake headphones");
    EXPECT_FALSE (parking.isParked());

    run (OutputParking::graceMs - 100.0, false);
    EXPECT_TRUE (hasDevice()) << "the grace period starts again at a reopen";
    run (150.0, false);
    EXPECT_TRUE (parking.isParked());
}

TEST_F (OutputParkingTest, aReopenJustBeforeTheGracePeriodEndsKeepsTheOutputOpen)
{
    // A start posted at the end of the grace period, before the audio thread has taken it.
    run (OutputParking::graceMs - 100.0, false);
    // The device is still open, so the call has nothing to open and restarts the grace period
    // instead. If it did not, the output would close early in the run that follows.
    EXPECT_TRUE (parking.reopen());
    run (OutputParking::graceMs - 100.0, false);
    EXPECT_TRUE (hasDevice());
}

TEST_F (OutputParkingTest, aParkedOutputThatCannotBeOpenedAgainIsGone)
{
    park();
    server.up = false;

    // A failed reopen also ends the parked state, and with the device neither open nor parked,
    // hasOutput() turns false.
    EXPECT_FALSE (parking.reopen());
    EXPECT_FALSE (hasDevice());
    EXPECT_FALSE (parking.isParked());
    EXPECT_FALSE (parking.hasOutput());
}

TEST_F (OutputParkingTest, aDeviceThatOthersOpenWhileParkedIsNoLongerParked)
{
    park();
    deviceManager.restartLastAudioDevice();
    // One tick is enough for check() to find a device open and drop the parked state.
    run (50.0, true);
    EXPECT_FALSE (parking.isParked());

    // Should that device go away, there is no output left.
    deviceManager.closeAudioDevice();
    EXPECT_FALSE (parking.hasOutput());
    // The device was closed from outside, not by check(), so going unneeded must not turn it into
    // a parked one.
    run (OutputParking::graceMs * 2, false);
    EXPECT_FALSE (parking.isParked());
}

TEST_F (OutputParkingTest, withoutADeviceThereIsNothingToPark)
{
    deviceManager.closeAudioDevice();
    run (OutputParking::graceMs * 2, false);
    EXPECT_FALSE (parking.isParked());
    EXPECT_FALSE (parking.hasOutput());
    // True here does not mean that a device is open, so a caller that needs one has to ask
    // hasOutput() as well.
    EXPECT_TRUE (parking.reopen()) << "a reopen only fails for a parked device";
    EXPECT_FALSE (hasDevice());
}

} // namespace
