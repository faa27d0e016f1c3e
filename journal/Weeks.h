// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/JournalEntry.h"

#include <ctime>
#include <string>
#include <vector>

/** Sessions counted by the calendar week, in this machine's local time, with weeks that start on the
    day the user's locale starts them. */
namespace journal_weeks
{

/** Days of the week, 0 for Sunday to 6 for Saturday. */
using Weekday = int;

/** The first day of the week in the locale of LC_ALL, LC_TIME and LANG (Sunday where none is set). */
Weekday firstWeekdayOfLocale();

/** The English name of the day. */
const char* weekdayName (Weekday day);

struct WeekTotal
{
    /** The first day of the week, as YYYY-MM-DD. */
    std::string firstDay;
    int sessions = 0;
    long long seconds = 0;
};

/** The totals of the count weeks that end with the one holding now, the earliest first. A session
    belongs to the week of the local date it started on. */
std::vector<WeekTotal> lastWeeks (const std::vector<JournalEntry>& entries, std::time_t now, Weekday firstDay,
                                  int count);

/** "3 sessions, 50 minutes": the whole minutes of the seconds summed; "no sessions" for none. */
std::string describe (const WeekTotal& total);

} // namespace journal_weeks
