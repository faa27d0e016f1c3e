// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/SessionJournal.h"

#include "journal/Weeks.h"

#include <chrono>
#include <cmath>
#include <utility>

SessionJournal::SessionJournal (JournalFile journalFile, std::function<std::time_t()> wallClock)
    : file (std::move (journalFile))
    , clock (std::move (wallClock))
{
    refreshThisWeek();
}

std::function<std::time_t()> SessionJournal::defaultClock()
{
    return [] { return std::chrono::system_clock::to_time_t (std::chrono::system_clock::now()); };
}

void SessionJournal::follow (const Session& now)
{
    if (quit)
        return;

    if (now.phase == Phase::sounding)
    {
        // A session started again while it ran counts from zero: the one before it ended there.
        if (followed && now.elapsedSeconds + 1.0 < followed->elapsedSeconds)
            record (followed->elapsedSeconds, SessionEnding::stopped);

        if (!followed)
            followed = Followed{clock() - static_cast<std::time_t> (now.elapsedSeconds), 0.0, {}};

        followed->elapsedSeconds = now.elapsedSeconds;
        followed->last = now;
        return;
    }

    if (!followed)
        return;

    // A device that restarts ends the session and sets the time back to zero: the last time seen
    // stands then.
    const auto elapsed =
        now.elapsedSeconds > followed->elapsedSeconds ? now.elapsedSeconds : followed->elapsedSeconds;
    followed->last.sound = now.sound;
    followed->last.minutes = now.minutes;
    record (elapsed, now.phase == Phase::complete ? SessionEnding::complete : SessionEnding::stopped);
}

void SessionJournal::quitting (const Session& now)
{
    if (quit)
        return;

    follow (now);
    quit = true;
    if (now.phase == Phase::sounding)
        record (now.elapsedSeconds, SessionEnding::quit);
}

void SessionJournal::record (double elapsedSeconds, SessionEnding ending)
{
    const auto session = std::exchange (followed, std::nullopt);
    if (!session)
        return;

    if (elapsedSeconds < journal_format::shortestSession)
        return;
    const auto seconds = static_cast<int> (std::lround (elapsedSeconds));

    file.append (journal_format::entryStartingAt (session->start, session->last.sound, session->last.minutes,
                                                  seconds, ending));
    // A quit shows nothing more: it has no time to spare for reading the journal again.
    if (!quit)
        refreshThisWeek();
}

void SessionJournal::refreshThisWeek()
{
    const auto contents = file.read();
    if (contents.entries.empty())
    {
        thisWeekLine.clear();
        return;
    }

    const auto week =
        journal_weeks::lastWeeks (contents.entries, clock(), journal_weeks::firstWeekdayOfLocale(), 1);
    thisWeekLine = "This week: " + journal_weeks::describe (week.back());
}
