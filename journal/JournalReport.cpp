// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/JournalReport.h"

#include "journal/JournalFile.h"
#include "journal/Weeks.h"

namespace
{
constexpr int weeksShown = 8;
}

int printJournalReport (std::FILE* out, const std::string& journalPath, std::time_t now)
{
    JournalFile file (journalPath);
    // A journal that is missing or cannot be read yields no entries, so the report still prints,
    // with every week shown as having no sessions; the reason goes to stderr.
    const auto contents = file.read();
    const auto firstDay = journal_weeks::firstWeekdayOfLocale();
    const auto weeks = journal_weeks::lastWeeks (contents.entries, now, firstDay, weeksShown);

    std::fprintf (out, "Sessions of the last %d weeks (weeks start on %s):\n", weeksShown,
                  journal_weeks::weekdayName (firstDay));
    // The weeks come earliest first, so the last index is the current week.
    for (std::size_t i = 0; i < weeks.size(); ++i)
        std::fprintf (out, "  week of %s: %s%s\n", weeks[i].firstDay.c_str(),
                      journal_weeks::describe (weeks[i]).c_str(),
                      i + 1 == weeks.size() ? " (this week)" : "");
    std::fprintf (out, "Journal: %s\n", journalPath.c_str());

    // The stream's error flag stays set, so one test covers all the prints above.
    return std::ferror (out) != 0 ? 1 : 0;
}
