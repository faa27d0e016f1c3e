// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

/** What `quenari --journal` prints: the totals of each of the last eight weeks, this one last, and
    where the journal is. Reads the file and nothing else. Returns the exit status. */
int printJournalReport (std::FILE* out, const std::string& journalPath, std::time_t now);
