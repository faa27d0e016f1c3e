// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/JournalFile.h"

#include <ctime>
#include <functional>
#include <optional>
#include <string>

/** Keeps the journal of the window's sessions: follows each session as the window sees it, adds its
    line when it ends (a session that sounded a minute or more, to the nearest second), and holds the
    week's totals for the window to show. Message thread only; it
    learns of a session from what the engine publishes and never touches the audio thread. */
class SessionJournal
{
public:
    /** Where a session stands, as the engine publishes it. */
    enum class Phase
    {
        /** None runs, or one was stopped or cut short. */
        idle,
        /** One runs or fades out. */
        sounding,
        /** One ran to its end. */
        complete
    };

    /** The session being followed, as the controls have it now. */
    struct Session
    {
        Phase phase = Phase::idle;
        /** Seconds the engine has rendered of it. */
        double elapsedSeconds = 0.0;
        std::string sound;
        int minutes = 0;
    };

    explicit SessionJournal (JournalFile journalFile,
                             std::function<std::time_t()> wallClock = defaultClock());

    /** Looks at the session again; a session seen to end is added to the journal. Call it often (the
        window's timer does); a session is noticed within one call of starting and of ending. */
    void follow (const Session& now);

    /** Adds the session that sounds, if any, as ended by a quit, and follows no session after it. Call
        it as the quit begins. */
    void quitting (const Session& now);

    /** "This week: 3 sessions, 50 minutes"; empty while the journal holds no session. */
    const std::string& thisWeek() const { return thisWeekLine; }

    static std::function<std::time_t()> defaultClock();

private:
    struct Followed
    {
        std::time_t start = 0;
        double elapsedSeconds = 0.0;
        Session last;
    };

    JournalFile file;
    std::function<std::time_t()> clock;
    std::optional<Followed> followed;
    std::string thisWeekLine;
    bool quit = false;

    void record (double elapsedSeconds, SessionEnding ending);
    void refreshThisWeek();
};
