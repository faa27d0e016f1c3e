// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journal/JournalEntry.h"

#include <cstddef>
#include <string>
#include <vector>

/** The journal of the sessions sat: a CSV file the user owns, one line per session, appended to and
    never rewritten.

    Appending. A line goes to the end of the file in one write to a descriptor opened for appending,
    then to the disk; two processes appending at once each add whole lines. A file that does not end
    its last line (a crash of the machine mid-line) has that line ended first, so that the damage stays
    on it. Where the line cannot be added (a full disk, a folder that cannot be written, a file of
    another user's), the file keeps what it held before, bytes that did get in are taken back where no
    one has appended since, and one line on stderr says so, once until an append succeeds again.

    Reading. A line that is not a whole entry is skipped, left in the file, and counted in one line on
    stderr, once for each count; a journal that cannot be read at all is said so once. Something other than a
   regular file at the journal's place (a FIFO, a device, a folder) is never opened for writing or read: it is
   left alone, said once, and nothing is recorded. A symbolic link is followed.
*/
class JournalFile
{
public:
    explicit JournalFile (std::string path);

    /** $XDG_DATA_HOME/quenari/journal.csv, or ~/.local/share/quenari/journal.csv where XDG_DATA_HOME is
        unset or not an absolute path. */
    static std::string defaultPath();

    const std::string& path() const { return place; }

    /** Adds the entry's line; true when it reached the disk. */
    bool append (const JournalEntry& entry);

    struct Contents
    {
        std::vector<JournalEntry> entries;
        /** Lines that are neither the header, blank nor an entry. */
        int damagedLines = 0;
    };

    /** Every entry the file holds, in the file's order. */
    Contents read();

    /** The largest journal that is read: about 500,000 sessions. */
    static constexpr std::size_t largestReadableSize = std::size_t{32} * 1024 * 1024;

private:
    std::string place;
    bool appendFailureTold = false;
    bool notARegularFileTold = false;
    int damagedLinesTold = 0;
    /** What was last said of a journal that could not be read at all. */
    std::string readProblemTold;

    /** Why the line could not be added; empty when it was. */
    std::string appendLine (const std::string& line);
    void tellNotARegularFile();
};
