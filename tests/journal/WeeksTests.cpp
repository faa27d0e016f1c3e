// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/Weeks.h"

#include "LocaleFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

/** Central European time, whose clocks go forward on the last Sunday of March and back on the last
    Sunday of October, written out so that no time zone database is needed. */
constexpr const char* centralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets the zone of the whole process while the object lives. The end removes TZ and does not bring
// back an earlier value, so two of these must not be nested.
class ScopedZone
{
public:
    explicit ScopedZone (const char* zone)
    {
        ::setenv ("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone()
    {
        ::unsetenv ("TZ");
        ::tzset();
    }
    // A copy's destructor would take the zone away while the first object still needs it.
    ScopedZone (const ScopedZone&) = delete;
    ScopedZone& operator= (const ScopedZone&) = delete;
};

// Builds an entry by parsing a line as the file holds it, so a start can carry any UTC offset,
// whatever zone is set. A start that does not parse fails the test, which then goes on with an
// empty entry.
JournalEntry at (const std::string& start, int seconds)
{
    const auto entry =
        journal_format::parse (start + ",Still water,10," + std::to_string (seconds) + ",complete");
    EXPECT_TRUE (entry.has_value()) << start;
    return entry.value_or (JournalEntry{});
}

std::time_t instant (const std::string& start)
{
    // The seconds just complete the line to be parsed; they have no part in the result.
    return at (start, 60).start;
}

using Expected = std::vector<std::pair<std::string, std::string>>;

// Expects the weeks oldest first, each as its first day and its described total.
void expectWeeks (const std::vector<journal_weeks::WeekTotal>& weeks, const Expected& expected)
{
    // A differing size must stop here, before the loop indexes both lists. The assertion leaves
    // this helper, not the test that called it.
    ASSERT_EQ (weeks.size(), expected.size());
    for (std::size_t i = 0; i < weeks.size(); ++i)
    {
        EXPECT_EQ (weeks[i].firstDay, expected[i].first) << "week " << i;
        EXPECT_EQ (journal_weeks::describe (weeks[i]), expected[i].second) << "week of " << weeks[i].firstDay;
    }
}

TEST (JournalWeeks, theWeekStartsOnTheDayTheLocaleStartsIt)
{
    // Must stand before any lookup, since it points the C library at the compiled locales. "C" is
    // built into the library and needs no compiling.
    const LocaleFolder locales ({"en_US", "de_DE", "en_GB", "ar_EG"});
    // Days count from Sunday as 0, so 1 is Monday and 6 is Saturday.
    const std::pair<const char*, journal_weeks::Weekday> cases[] = {
        {"en_US.UTF-8", 0}, {"de_DE.UTF-8", 1}, {"en_GB.UTF-8", 1}, {"ar_EG.UTF-8", 6}, {"C", 0}};

    for (const auto& [name, firstDay] : cases)
    {
        SCOPED_TRACE (name);
        // Lives for one round of the loop, so that no locale carries over into the next.
        const ScopedLocale locale (name);
        EXPECT_EQ (journal_weeks::firstWeekdayOfLocale(), firstDay);
    }
}

TEST (JournalWeeks, aSessionCountsInTheWeekOfTheLocalDateItStartedOnAcrossTheYearsEnd)
{
    const ScopedZone zone (centralEurope);
    // The entries are not in order of time, so the totals cannot depend on the file's order.
    const std::vector<JournalEntry> entries{
        at ("2027-01-03T23:30:00+01:00", 600),  // a Sunday night
        at ("2027-01-04T00:10:00+01:00", 1200), // the Monday after
        at ("2026-12-31T23:59:00+01:00", 125),  // New Year's Eve, a Thursday
        // Written on a machine on UTC: half past midnight on Monday here.
        at ("2027-01-03T23:30:00+00:00", 90),
        at ("2026-11-15T10:00:00+01:00", 61), // a Sunday, seven weeks back
    };
    // A Wednesday. Its own week is the last of those returned.
    const auto now = instant ("2027-01-06T12:00:00+01:00");

    SCOPED_TRACE ("weeks from Monday");
    // The Sunday night and New Year's Eve share a week: 600 + 125 = 725 seconds, 12 minutes. The
    // Monday has 1200 + 90 = 1290, 21 minutes. The session of 15 November falls in the week from 9
    // November, one before the eight asked for, and is left out.
    expectWeeks (journal_weeks::lastWeeks (entries, now, 1, 8), {{"2026-11-16", "no sessions"},
                                                                 {"2026-11-23", "no sessions"},
                                                                 {"2026-11-30", "no sessions"},
                                                                 {"2026-12-07", "no sessions"},
                                                                 {"2026-12-14", "no sessions"},
                                                                 {"2026-12-21", "no sessions"},
                                                                 {"2026-12-28", "2 sessions, 12 minutes"},
                                                                 {"2027-01-04", "2 sessions, 21 minutes"}});
    SCOPED_TRACE ("weeks from Sunday");
    // With Sunday first, the Sunday night moves into the newest week: 600 + 1200 + 90 = 1890
    // seconds, 31 minutes. 15 November now opens the oldest week and is counted.
    expectWeeks (journal_weeks::lastWeeks (entries, now, 0, 8), {{"2026-11-15", "1 session, 1 minute"},
                                                                 {"2026-11-22", "no sessions"},
                                                                 {"2026-11-29", "no sessions"},
                                                                 {"2026-12-06", "no sessions"},
                                                                 {"2026-12-13", "no sessions"},
                                                                 {"2026-12-20", "no sessions"},
                                                                 {"2026-12-27", "1 session, 2 minutes"},
                                                                 {"2027-01-03", "3 sessions, 31 minutes"}});
}

TEST (JournalWeeks, weeksAcrossAChangeOfTheClocksStartAtLocalMidnight)
{
    const ScopedZone zone (centralEurope);

    // Spring: at 02:00 on Sunday 29 March 2026 the clocks go forward to 03:00.
    const std::vector<JournalEntry> spring{
        at ("2026-03-28T23:59:00+01:00", 60), // the Saturday before
        at ("2026-03-29T01:30:00+01:00", 60),
        at ("2026-03-29T23:30:00+02:00", 120),
        at ("2026-03-30T00:00:00+02:00", 180),
    };
    const auto afterSpring = instant ("2026-04-01T12:00:00+02:00");
    // The week from 23 March lasts 167 hours. Were it taken as 168, it would run until 01:00 on
    // Monday and swallow the session that starts at midnight.
    expectWeeks (journal_weeks::lastWeeks (spring, afterSpring, 1, 2),
                 {{"2026-03-23", "3 sessions, 4 minutes"}, {"2026-03-30", "1 session, 3 minutes"}});
    // The change now falls on the week's first day, and the Saturday session, a minute before
    // midnight, stays in the week before: 60 seconds against 60 + 120 + 180 = 360.
    expectWeeks (journal_weeks::lastWeeks (spring, afterSpring, 0, 2),
                 {{"2026-03-22", "1 session, 1 minute"}, {"2026-03-29", "3 sessions, 6 minutes"}});

    // Autumn: at 03:00 on Sunday 25 October 2026 the clocks go back to 02:00, so 02:30 comes twice.
    const std::vector<JournalEntry> autumn{
        at ("2026-10-25T02:30:00+02:00", 60),
        at ("2026-10-25T02:30:00+01:00", 60),
        at ("2026-10-25T23:59:59+01:00", 60),
        at ("2026-10-26T00:00:00+01:00", 60),
    };
    const auto afterAutumn = instant ("2026-10-28T12:00:00+01:00");
    // This week lasts 169 hours, and the session at 23:59:59 on Sunday starts in the last of them,
    // so a fixed 168 would push it into the next week. The two at 02:30 are an hour apart and both
    // count.
    expectWeeks (journal_weeks::lastWeeks (autumn, afterAutumn, 1, 2),
                 {{"2026-10-19", "3 sessions, 3 minutes"}, {"2026-10-26", "1 session, 1 minute"}});
}

TEST (JournalWeeks, minutesAreTheWholeMinutesOfTheSecondsSummed)
{
    // Seconds left over are dropped, not rounded: 119 gives 1 minute, and 3059, one short of 51
    // minutes, gives 50. Sessions and minutes take the singular at exactly one.
    const std::pair<journal_weeks::WeekTotal, const char*> cases[] = {
        {{"", 0, 0}, "no sessions"},
        {{"", 1, 60}, "1 session, 1 minute"},
        {{"", 1, 119}, "1 session, 1 minute"},
        {{"", 2, 120}, "2 sessions, 2 minutes"},
        {{"", 3, 3059}, "3 sessions, 50 minutes"},
    };
    for (const auto& [total, text] : cases)
        EXPECT_EQ (journal_weeks::describe (total), text);
}

} // namespace
