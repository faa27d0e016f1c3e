// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/JournalEntry.h"

#include "journal/CivilDays.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

namespace journal_format
{

namespace
{

// Read in both directions, by endingName() for writing and by parse() for reading. The words are
// stored in journals, so changing one makes parse() refuse the lines that already hold it.
constexpr std::array<std::pair<SessionEnding, std::string_view>, 3> endingNames{{
    {SessionEnding::complete, "complete"},
    {SessionEnding::stopped, "stopped"},
    {SessionEnding::quit, "quit"},
}};

bool isLeap (int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; parseStart() tests that before it calls
// this.
int daysInMonth (int year, int month)
{
    constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap (year) ? 29 : days[static_cast<std::size_t> (month - 1)];
}

/** Digits, exactly count of them, as a number. */
std::optional<int> digits (std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i)
    {
        // Tested one character at a time, so that a sign or a space within the field is refused.
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

/** YYYY-MM-DDTHH:MM:SS±HH:MM, the form line() writes; its instant and offset. */
std::optional<std::pair<std::time_t, long>> parseStart (std::string_view text)
{
    // The length is tested first, which makes the fixed positions after it valid to read.
    if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || (text[19] != '+' && text[19] != '-') || text[22] != ':')
        return std::nullopt;

    const auto year = digits (text, 0, 4), month = digits (text, 5, 2), day = digits (text, 8, 2);
    const auto hour = digits (text, 11, 2), minute = digits (text, 14, 2), second = digits (text, 17, 2);
    const auto offsetHours = digits (text, 20, 2), offsetMinutes = digits (text, 23, 2);

    if (!year || !month || !day || !hour || !minute || !second || !offsetHours || !offsetMinutes)
        return std::nullopt;
    // A second of 60 lets a leap second through; the sum below carries it into the next minute.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth (*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 60 || *offsetHours > 18 || *offsetMinutes > 59)
        return std::nullopt;

    // The sign covers hours and minutes alike: -03:30 is -12600 seconds.
    const long offset = (text[19] == '-' ? -1L : 1L) * (*offsetHours * 3600L + *offsetMinutes * 60L);
    const auto days =
        civil_days::fromDate ({*year, static_cast<unsigned> (*month), static_cast<unsigned> (*day)});
    // The clock time counted as if it were UTC; taking off the offset gives the instant.
    // 1970-01-01T02:00:00+02:00 is 7200 - 7200 = 0.
    const auto local = days * 86400 + *hour * 3600LL + *minute * 60LL + *second;
    return std::pair{static_cast<std::time_t> (local - offset), offset};
}

std::optional<int> wholeNumber (std::string_view text, int largest)
{
    int value = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so the end is compared as well: "10x"
    // would otherwise pass as 10. A number too large for an int comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > largest)
        return std::nullopt;
    return value;
}

/** A sound's name as a line may hold it: printable, without the separator, not padded. */
bool isSoundName (std::string_view text)
{
    if (text.empty() || text.front() == ' ' || text.back() == ' ')
        return false;
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there
    // and be refused as control characters.
    for (const char c : text)
        if (c == ',' || c == '"' || (static_cast<unsigned char> (c) < 0x20) || c == 0x7f)
            return false;
    return true;
}

} // namespace

std::string_view endingName (SessionEnding ending)
{
    for (const auto& [value, name] : endingNames)
        if (value == ending)
            return name;
    // Reached only by a value outside the enumeration; the empty word it gives is one parse()
    // refuses.
    return {};
}

JournalEntry entryStartingAt (std::time_t start, std::string sound, int minutes, int seconds,
                              SessionEnding ending)
{
    // Asks for the local time at start rather than now, so the offset has the daylight saving in
    // force at that moment.
    std::tm local{};
    ::localtime_r (&start, &local);
    return {start, local.tm_gmtoff, std::move (sound), minutes, seconds, ending};
}

// The sound is written as it stands, without quoting, so parse() takes the line back only if the
// name passes isSoundName() and the numbers are within its limits.
std::string line (const JournalEntry& entry)
{
    // The local time the offset gives, worked out without the machine's zone, which may differ now.
    const std::time_t shifted = entry.start + entry.utcOffsetSeconds;
    std::tm fields{};
    ::gmtime_r (&shifted, &fields);

    // The sign is printed on its own and the digits come from the magnitude, as dividing a
    // negative offset would put a minus in both parts. For -12600, 12600 / 3600 is 3 and 210 % 60
    // is 30, giving -03:30. Odd seconds in an offset are dropped.
    const auto offset = entry.utcOffsetSeconds < 0 ? -entry.utcOffsetSeconds : entry.utcOffsetSeconds;
    char start[96];
    std::snprintf (start, sizeof (start), "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", fields.tm_year + 1900,
                   fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                   entry.utcOffsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);

    std::string text (start);
    text.append (",").append (entry.sound).append (",").append (std::to_string (entry.minutes));
    text.append (",").append (std::to_string (entry.seconds)).append (",").append (endingName (entry.ending));
    return text;
}

std::optional<JournalEntry> parse (std::string_view text)
{
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix (1);

    // These are views into text, so nothing is copied until the sound's name goes into the
    // finished entry.
    std::vector<std::string_view> fields;
    // Empty fields are kept, so a trailing comma makes a sixth field and the line is refused. An
    // empty line gives one empty field and is refused too.
    for (std::size_t from = 0;;)
    {
        const auto comma = text.find (',', from);
        fields.push_back (
            text.substr (from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos)
            break;
        from = comma + 1;
    }
    if (fields.size() != 5)
        return std::nullopt;

    const auto start = parseStart (fields[0]);
    // At most a day, 1440 minutes; 0 passes, being the choice of no limit.
    const auto minutes = wholeNumber (fields[2], 24 * 60);
    const auto seconds = wholeNumber (fields[3], longestSession);
    // The word must match exactly, capitals included.
    const auto ending = [&]() -> std::optional<SessionEnding>
    {
        for (const auto& [value, name] : endingNames)
            if (name == fields[4])
                return value;
        return std::nullopt;
    }();

    // Checked before anything is dereferenced below. The journal's header has five fields as well,
    // but it fails here because "start" is no time.
    if (!start || !isSoundName (fields[1]) || !minutes || !seconds || *seconds < shortestSession || !ending)
        return std::nullopt;

    return JournalEntry{start->first, start->second, std::string (fields[1]), *minutes, *seconds, *ending};
}

} // namespace journal_format
