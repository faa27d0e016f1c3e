// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** Dates of the proleptic Gregorian calendar as day numbers, 0 on 1970-01-01 (a Thursday), without
    the C library's time zone (after Howard Hinnant's days_from_civil and civil_from_days). */
namespace civil_days
{

struct Date
{
    long long year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};

// Counts years from March, so that a leap day comes last in its year and shifts no later month.
// The date must be a real one; nothing is checked here.
constexpr long long fromDate (Date date)
{
    const long long year = date.year - (date.month <= 2 ? 1 : 0);
    // Rounds down for negative years too: year -1 belongs to era -1, where plain division would
    // give 0.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned> (year - era * 400);
    // Days before the month, counted from March: April is 1, and (153 + 2) / 5 = 31, the length of
    // March.
    const unsigned dayOfYear =
        (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long> (dayOfEra) - 719468;
}

constexpr Date toDate (long long days)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned> (days - era * 146097);
    // Takes the leap days out before dividing by 365. On an era's last day, 146096, that leaves
    // 145999 and so year 399, not 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {static_cast<long long> (yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

/** 0 for Sunday to 6 for Saturday. */
constexpr int weekday (long long days)
{
    // The second % 7 keeps days before 1970 in range: -5 gives -1, then 6, a Saturday.
    return static_cast<int> (((days + 4) % 7 + 7) % 7);
}

static_assert (fromDate ({1970, 1, 1}) == 0 && fromDate ({2000, 3, 1}) == 11017);
static_assert (toDate (11017).year == 2000 && toDate (11017).month == 3 && toDate (11017).day == 1);
static_assert (weekday (0) == 4);

} // namespace civil_days
