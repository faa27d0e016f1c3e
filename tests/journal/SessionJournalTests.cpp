// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/SessionJournal.h"

#include "JournalFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Phase = SessionJournal::Phase;

// Wednesday 23 December 2026, noon UTC: the middle of a week whichever day it starts on.
constexpr std::time_t wednesdayNoon = 1798027200;

// One sample handed to SessionJournal::follow. A wait of one second is assumed where a row gives
// none.
struct Step
{
    Phase phase;
    double elapsedSeconds;
    /** Seconds of the wall clock since the step before. */
    int wallSeconds = 1;
};

// One row of the table: the samples fed in order, then the lines expected in the file. An empty
// list of lines means that the session must leave no trace.
struct FollowCase
{
    const char* name;
    std::vector<Step> steps;
    bool quitAfter;
    /** The lines the journal holds at the end, without the start. */
    std::vector<std::string> lines;
};

// Times are rounded to the nearest second, but the minute is judged before rounding: 93.4 is
// written as 93 and 80.5 as 81, while 59.9 is dropped although it would round to 60. When the
// elapsed time falls back, the length comes from the sample before: 200.0 followed by 0.05 ends a
// session of 200 seconds and begins another.
const FollowCase followCases[] = {
    {"a session left to complete",
     {{Phase::sounding, 0.0},
      {Phase::sounding, 300.0, 300},
      {Phase::sounding, 599.9, 300},
      {Phase::complete, 600.0}},
     false,
     {"Still water,10,600,complete"}},
    {"a session stopped after a minute and a half",
     {{Phase::sounding, 0.2}, {Phase::sounding, 90.0, 90}, {Phase::idle, 93.4, 4}},
     false,
     {"Still water,10,93,stopped"}},
    {"a session that sounds when the app quits",
     {{Phase::sounding, 1.0}, {Phase::sounding, 70.6, 70}},
     true,
     {"Still water,10,71,quit"}},
    {"a session shorter than a minute", {{Phase::sounding, 0.1}, {Phase::idle, 59.9, 60}}, false, {}},
    {"a session of a minute to the sample",
     {{Phase::sounding, 0.1}, {Phase::idle, 60.0, 60}},
     false,
     {"Still water,10,60,stopped"}},
    {"a quit before a minute", {{Phase::sounding, 0.1}, {Phase::sounding, 42.0, 42}}, true, {}},
    {"a session a device restart cut short, which sets the time back to nothing",
     {{Phase::sounding, 0.0}, {Phase::sounding, 80.5, 80}, {Phase::idle, 0.0}},
     false,
     {"Still water,10,81,stopped"}},
    {"a session started again while it ran",
     {{Phase::sounding, 0.0},
      {Phase::sounding, 200.0, 200},
      {Phase::sounding, 0.05},
      {Phase::idle, 65.0, 65}},
     false,
     {"Still water,10,200,stopped", "Still water,10,65,stopped"}},
    {"a session seen first well into it, once the window's timer runs again",
     {{Phase::sounding, 30.0}, {Phase::complete, 600.0, 570}},
     false,
     {"Still water,10,600,complete"}},
};

class SessionJournalTest : public ::testing::Test
{
protected:
    JournalFolder folder;
    std::string path = folder / "journal.csv";
    // The clock that journals from make() read. A test moves time by assigning to it.
    std::time_t now = wednesdayNoon;

    // Starts are written with the local offset and weeks follow local dates, so a fixed zone keeps
    // the expected texts the same on any machine. The C library takes up the new TZ at tzset.
    void SetUp() override
    {
        ::setenv ("TZ", "UTC0", 1);
        ::tzset();
    }
    void TearDown() override
    {
        ::unsetenv ("TZ");
        ::tzset();
    }

    SessionJournal make()
    {
        // The clock captures the fixture, not the value of now, so a journal already made sees
        // later changes. It must not outlive the fixture.
        return SessionJournal (JournalFile (path), [this] { return now; });
    }

    // Reads through a JournalFile of its own, so the checks see what reached the disk.
    std::vector<JournalEntry> entries() { return JournalFile (path).read().entries; }
};

TEST_F (SessionJournalTest, eachSessionOfAMinuteOrMoreIsAddedAsItEnds)
{
    for (const auto& row : followCases)
    {
        SCOPED_TRACE (row.name);
        ::unlink (path.c_str());
        now = wednesdayNoon;
        auto journal = make();

        for (const auto& step : row.steps)
        {
            // The clock moves before the sample is given, so that follow sees the time at which
            // the sample was taken.
            now += step.wallSeconds;
            journal.follow ({step.phase, step.elapsedSeconds, "Still water", 10});
        }
        if (row.quitAfter)
        {
            // The quit comes a little after the last sample: 70.6 becomes 70.9, written as 71, and
            // 42.0 becomes 42.3, still under a minute.
            journal.quitting (
                {row.steps.back().phase, row.steps.back().elapsedSeconds + 0.3, "Still water", 10});
            // Nothing that follows a quit is a session of its own.
            journal.follow ({Phase::idle, 75.0, "Still water", 10});
            // This and the 75.0 above are past a minute, so either would show as an extra line if
            // it were taken for a session.
            journal.quitting ({Phase::sounding, 80.0, "Still water", 10});
        }

        const auto held = entries();
        ASSERT_EQ (held.size(), row.lines.size());
        for (std::size_t i = 0; i < held.size(); ++i)
        {
            const auto line = journal_format::line (held[i]);
            // Drops the start, which is everything up to the first comma; the next test checks it.
            EXPECT_EQ (line.substr (line.find (',') + 1), row.lines[i]);
        }
    }
}

TEST_F (SessionJournalTest, aSessionStartedWhenItsTimeBeganAndIsWrittenAsTheControlsStandAtItsEnd)
{
    auto journal = make();
    now = wednesdayNoon + 2;
    // Two seconds past noon with 2.4 already elapsed puts the start at 12:00:00.
    journal.follow ({Phase::sounding, 2.4, "Warm light", 20});
    now += 100;
    journal.follow ({Phase::sounding, 102.4, "Night sky", 0});
    // The clock stands still here while the elapsed time grows. Counting back from this sample
    // would give a start some three seconds before noon, so the expected line also shows that the
    // start was fixed by the first one.
    journal.follow ({Phase::idle, 105.4, "Night sky", 0});

    const auto held = entries();
    ASSERT_EQ (held.size(), 1u);
    EXPECT_EQ (journal_format::line (held[0]), "2026-12-23T12:00:00+00:00,Night sky,0,105,stopped");
}

TEST_F (SessionJournalTest, theWeeksLineIsEmptyUntilTheFirstSessionAndCountsEachOneAfter)
{
    auto journal = make();
    EXPECT_EQ (journal.thisWeek(), "");

    journal.follow ({Phase::sounding, 0.0, "Still water", 10});
    journal.follow ({Phase::complete, 600.0, "Still water", 10});
    EXPECT_EQ (journal.thisWeek(), "This week: 1 session, 10 minutes");

    journal.follow ({Phase::sounding, 0.0, "Still water", 10});
    journal.follow ({Phase::idle, 93.0, "Still water", 10});
    // 600 and 93 seconds make 693, which is 11 whole minutes.
    EXPECT_EQ (journal.thisWeek(), "This week: 2 sessions, 11 minutes");

    // A session of a week before counts there, not here; a journal with none this week says so.
    JournalFolder::write (path, std::string (journal_format::header) +
                                    "\n2026-12-01T09:00:00+00:00,Still water,10,600,complete\n");
    // A new journal is made so that it starts from the replaced file. 1 December is 22 days before
    // the clock's date, outside its week whichever day that starts on.
    EXPECT_EQ (make().thisWeek(), "This week: no sessions");
}

} // namespace
