// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/Weeks.h"

#include "journal/CivilDays.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace journal_weeks
{

namespace
{

std::string dayText (long long days)
{
    const auto date = civil_days::toDate (days);
    char text[32];
    std::snprintf (text, sizeof (text), "%04lld-%02u-%02u", date.year, date.month, date.day);
    return text;
}

/** The day number of the local date at this instant. */
long long localDay (std::time_t instant)
{
    std::tm local{};
    ::localtime_r (&instant, &local);
    return civil_days::fromDate ({local.tm_year + 1900LL, static_cast<unsigned> (local.tm_mon + 1),
                                  static_cast<unsigned> (local.tm_mday)});
}

/** The day number on which the week holding this day starts. */
long long weekStart (long long day, Weekday firstDay)
{
    return day - (civil_days::weekday (day) - firstDay + 7) % 7;
}

} // namespace

Weekday firstWeekdayOfLocale()
{
    const locale_t userLocale = ::newlocale (LC_TIME_MASK, "", nullptr);
    if (userLocale == nullptr)
        return 0;

    // glibc gives a date on which its weeks are counted from (a Sunday in every locale it ships, as
    // YYYYMMDD in the pointer's bits) and the first day of the week as 1 for that date, 2 for the day
    // after it and so on.
    const auto anchor = static_cast<std::uint32_t> (
        reinterpret_cast<std::uintptr_t> (::nl_langinfo_l (_NL_TIME_WEEK_1STDAY, userLocale)));
    const int firstWeekday =
        static_cast<unsigned char> (*::nl_langinfo_l (_NL_TIME_FIRST_WEEKDAY, userLocale));
    ::freelocale (userLocale);

    const auto year = anchor / 10000, month = anchor / 100 % 100, day = anchor % 100;
    if (month < 1 || month > 12 || day < 1 || day > 31 || firstWeekday < 1 || firstWeekday > 7)
        return 0;

    return (civil_days::weekday (civil_days::fromDate ({year, month, day})) + firstWeekday - 1) % 7;
}

const char* weekdayName (Weekday day)
{
    constexpr std::array<const char*, 7> names{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
    return names[static_cast<std::size_t> ((day % 7 + 7) % 7)];
}

std::vector<WeekTotal> lastWeeks (const std::vector<JournalEntry>& entries, std::time_t now, Weekday firstDay,
                                  int count)
{
    const auto thisWeek = weekStart (localDay (now), firstDay);
    const auto firstWeek = thisWeek - 7LL * (count - 1);

    std::vector<WeekTotal> weeks (static_cast<std::size_t> (count));
    for (std::size_t i = 0; i < weeks.size(); ++i)
        weeks[i].firstDay = dayText (firstWeek + 7 * static_cast<long long> (i));

    for (const auto& entry : entries)
    {
        const auto week = weekStart (localDay (entry.start), firstDay);
        if (week < firstWeek || week > thisWeek)
            continue;
        auto& total = weeks[static_cast<std::size_t> ((week - firstWeek) / 7)];
        ++total.sessions;
        total.seconds += entry.seconds;
    }

    return weeks;
}

std::string describe (const WeekTotal& total)
{
    if (total.sessions == 0)
        return "no sessions";

    const auto minutes = total.seconds / 60;
    return std::to_string (total.sessions) + (total.sessions == 1 ? " session, " : " sessions, ") +
           std::to_string (minutes) + (minutes == 1 ? " minute" : " minutes");
}

} // namespace journal_weeks
