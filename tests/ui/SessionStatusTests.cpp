// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SessionStatus.h"

#include <gtest/gtest.h>

namespace
{

// The states as plain numbers, which lets the tables also pass a value outside them, such as 7.
constexpr int idle = 0, running = 1, finishing = 2, complete = 3;

struct StatusCase
{
    const char* name;
    int sessionState;
    // Zero or less means a session without a limit, which shows no countdown.
    int minutes;
    double elapsedSeconds;
    bool hasDevice;
    const char* expected;
};

// The countdown is the length less the elapsed time, rounded up to a whole second and never below
// zero. At 599.2 s of ten minutes 0.8 s are left, shown as 0:01; at 61.5 s of thirty minutes
// 1738.5 s are left, rounded to 1739 and shown as 28:59. The device changes the text only when
// idle.
const StatusCase statusCases[] = {
    {"idle with a device", idle, 10, 0.0, true, "Ready when you are"},
    {"idle without a device", idle, 10, 0.0, false, "Choose speakers to begin"},
    {"an unknown state reads as idle", 7, 10, 0.0, true, "Ready when you are"},
    {"finishing", finishing, 10, 590.0, true, "Fading gently..."},
    {"finishing without a device", finishing, 10, 590.0, false, "Fading gently..."},
    {"complete", complete, 10, 600.0, true, "Your session is complete"},
    {"running without a limit", running, 0, 1234.5, true, "Take your time"},
    {"running with a negative length has no limit", running, -5, 3.0, true, "Take your time"},
    {"ten minutes at the start", running, 10, 0.0, true, "10:00 remaining"},
    {"a part second is not yet a second gone", running, 10, 0.4, true, "10:00 remaining"},
    {"one second in", running, 10, 1.0, true, "9:59 remaining"},
    {"the last second", running, 10, 599.2, true, "0:01 remaining"},
    {"past the end", running, 10, 620.0, true, "0:00 remaining"},
    {"seconds are padded, minutes are not", running, 1, 55.0, true, "0:05 remaining"},
    {"a length changed to thirty minutes during a session", running, 30, 61.5, true, "28:59 remaining"},
    {"the countdown goes on while the device is missing", running, 20, 60.0, false, "19:00 remaining"},
};

TEST (SessionStatus, theStatusLineSaysWhereTheSessionStands)
{
    for (const auto& row : statusCases)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (statusLine (row.sessionState, row.minutes, row.elapsedSeconds, row.hasDevice),
                   juce::String (row.expected));
    }
}

struct ButtonCase
{
    int sessionState;
    bool hasDevice;
    const char* text;
    bool enabled;
};

// The text depends on the state alone. The button is enabled only with a device present, and while
// finishing it stays disabled even then, so a fade cannot be interrupted from it.
const ButtonCase buttonCases[] = {
    {idle, true, "Start", true},
    {idle, false, "Start", false},
    {running, true, "Stop", true},
    {running, false, "Stop", false},
    {finishing, true, "Finishing...", false},
    {finishing, false, "Finishing...", false},
    {complete, true, "Start", true},
    {complete, false, "Start", false},
};

TEST (SessionStatus, theStartButtonFollowsTheStateAndTheDevice)
{
    for (const auto& row : buttonCases)
    {
        // These rows have no name, so the trace is built from the state and the device.
        SCOPED_TRACE (juce::String ("state ") + juce::String (row.sessionState) +
                      (row.hasDevice ? " with a device" : " without a device"));
        EXPECT_EQ (startButtonText (row.sessionState), juce::String (row.text));
        EXPECT_EQ (startButtonEnabled (row.sessionState, row.hasDevice), row.enabled);
    }
}

} // namespace
