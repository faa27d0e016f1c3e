// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

/** How a session came to its end. */
enum class SessionEnding
{
    complete,
    stopped,
    quit
};

/** One session as the journal keeps it: one line of journal.csv. */
struct JournalEntry
{
    /** When it started, in seconds since the epoch. */
    std::time_t start = 0;
    /** The local time's offset from UTC at the start, in seconds east, as the line shows it. */
    long utcOffsetSeconds = 0;
    /** The sound's name, as on its button. */
    std::string sound;
    /** The length chosen, in minutes; 0 for no limit. */
    int minutes = 0;
    /** Whole seconds it sounded. */
    int seconds = 0;
    SessionEnding ending = SessionEnding::complete;
};

namespace journal_format
{
/** The first line of every journal. */
inline constexpr std::string_view header = "start,sound,minutes,seconds,ending";

/** The shortest session the journal keeps, in seconds. */
inline constexpr int shortestSession = 60;

/** The longest a line may claim, in seconds: longer is a damaged line, not a session. */
inline constexpr int longestSession = 7 * 24 * 60 * 60;

/** The entry for a session that started at start, with the offset of this machine's local time then. */
JournalEntry entryStartingAt (std::time_t start, std::string sound, int minutes, int seconds,
                              SessionEnding ending);

/** The entry as one line, without its newline: the start as ISO 8601 local time with its UTC offset. */
std::string line (const JournalEntry& entry);

/** The entry a line holds; nothing when it is not one whole, sound line. A carriage return at the end,
    as a spreadsheet may leave, is allowed. */
std::optional<JournalEntry> parse (std::string_view line);

/** The word the journal uses for an ending. */
std::string_view endingName (SessionEnding ending);
} // namespace journal_format
