// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/JournalEntry.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A journal line with the instant and offset it must parse to. The start is in UTC seconds and the
// offset is in seconds east of UTC, so local time is their sum: 20:26:05+01:00 is 19:26:05 UTC
// with an offset of 3600. The sign covers the minutes too, which makes -03:30 equal to -12600.
struct LineCase
{
    const char* line;
    std::time_t start;
    long offset;
};

// Instants worked out by hand from the UTC time each line names.
const LineCase lineCases[] = {
    {"2026-12-21T19:26:05+00:00,Still water,10,600,complete", 1797881165, 0},
    {"2026-12-21T20:26:05+01:00,Warm light,20,93,stopped", 1797881165, 3600},
    {"2026-12-21T15:56:05-03:30,Night sky,0,3600,quit", 1797881165, -12600},
    {"2027-01-01T05:44:59+05:45,Still water,30,60,complete", 1798761599, 20700},
    {"2024-02-29T00:00:00+00:00,Still water,10,61,stopped", 1709164800, 0},
};

// Goes both ways for each row. Comparing the text written back also shows that the offset
// survives: three rows share one instant and differ only in how they state it.
TEST (JournalLine, aLineReadsBackAsTheEntryItWasWrittenFrom)
{
    for (const auto& row : lineCases)
    {
        SCOPED_TRACE (row.line);
        const auto entry = journal_format::parse (row.line);
        // Must be an ASSERT, as the lines below dereference the entry.
        ASSERT_TRUE (entry.has_value());
        EXPECT_EQ (entry->start, row.start);
        EXPECT_EQ (entry->utcOffsetSeconds, row.offset);
        EXPECT_EQ (journal_format::line (*entry), row.line);
    }
}

// The entry has six fields but the line five columns, because the offset is folded into the start.
TEST (JournalLine, holdsTheFieldsInTheHeadersOrder)
{
    const JournalEntry entry{1797881165, 3600, "Warm light", 20, 93, SessionEnding::stopped};
    EXPECT_EQ (journal_format::line (entry), "2026-12-21T20:26:05+01:00,Warm light,20,93,stopped");
    EXPECT_EQ (journal_format::header, "start,sound,minutes,seconds,ending");
}

TEST (JournalLine, aCarriageReturnAtTheEndIsAllowed)
{
    // Splitting a file with CRLF line ends at the newline leaves this character behind.
    EXPECT_TRUE (
        journal_format::parse ("2026-12-21T19:26:05+00:00,Still water,10,600,complete\r").has_value());
}

TEST (JournalLine, whatIsNotAWholeSoundLineIsRefused)
{
    // Most of these spoil one thing in a line that would otherwise parse, and several sit just
    // past a limit: 59 seconds where lineCases has 60 accepted, 604801 where seven days are
    // 604800, and 29 February in 2026, which is no leap year, while the 2024 one is accepted.
    const char* const damaged[] = {
        "",
        "garbage",
        "2026-12-21T19:26:05+00:00,Still water,10,600",
        "2026-12-21T19:26:05+00:00,Still water,10,600,complete,extra",
        "2026-12-21T19:26:05+00:00,Still water,10,600,comp",
        "2026-12-21T19:26:05+00:00,Still water,10,59,complete",
        "2026-12-21T19:26:05+00:00,Still water,10,-60,complete",
        "2026-12-21T19:26:05+00:00,Still water,10,6e2,complete",
        "2026-12-21T19:26:05+00:00,Still water,10,604801,complete",
        "2026-12-21T19:26:05+00:00,Still water,-10,600,complete",
        "2026-12-21T19:26:05+00:00,Still water,ten,600,complete",
        "2026-12-21T19:26:05+00:00,,10,600,complete",
        "2026-12-21T19:26:05+00:00, Still water,10,600,complete",
        "2026-12-21T19:26:05+00:00,\"Still water\",10,600,complete",
        "2026-02-29T19:26:05+00:00,Still water,10,600,complete",
        "2026-13-01T19:26:05+00:00,Still water,10,600,complete",
        "2026-12-21T24:00:00+00:00,Still water,10,600,complete",
        "2026-12-21 19:26:05+00:00,Still water,10,600,complete",
        "2026-12-21T19:26:05+0000,Still water,10,600,complete",
        "2026-12-21T19:26:05Z,Still water,10,600,complete",
        "2026-12-21T19:26:05+19:00,Still water,10,600,complete",
        "2026-12-21T19:26,Still water,10,600,complete",
        // The first part of a line cut short by a crash of the machine.
        "2026-12-21T19:26:05+00:00,Still wa",
    };

    for (const char* line : damaged)
    {
        SCOPED_TRACE (line);
        // An EXPECT, so one line wrongly accepted does not hide the others.
        EXPECT_FALSE (journal_format::parse (line).has_value());
    }
}

// Fixes the time zone, so the result does not depend on where the test runs. In a POSIX TZ string
// the sign is reversed: CET-1 is one hour ahead of UTC.
TEST (JournalLine, anEntryMadeNowCarriesThisMachinesOffsetAtItsStart)
{
    // Central European time: +01:00 in winter, +02:00 in summer.
    ::setenv ("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();

    const auto winter =
        journal_format::entryStartingAt (1797881165, "Still water", 10, 600, SessionEnding::complete);
    // This instant is 13:46:40 UTC on a July day, so the summer offset of two hours makes it
    // 15:46:40. The offset must follow the entry's own start, not the time at which the test runs.
    const auto summer =
        journal_format::entryStartingAt (1783000000, "Night sky", 0, 120, SessionEnding::quit);
    // EXPECT and not ASSERT, so that a mismatch still reaches the lines that clear TZ, a setting
    // shared by the whole process.
    EXPECT_EQ (journal_format::line (winter), "2026-12-21T20:26:05+01:00,Still water,10,600,complete");
    EXPECT_EQ (journal_format::line (summer), "2026-07-02T15:46:40+02:00,Night sky,0,120,quit");

    ::unsetenv ("TZ");
    ::tzset();
}

} // namespace
