// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

/** The careful ways of reaching a user's file that every file of ours shares: reading only a regular
    file, opened without blocking and checked on the opened descriptor, never beyond a bound; writing
    every byte or telling why not, and syncing a folder; and saying what went wrong in one line on stderr.
   Plain POSIX. */
namespace posix
{

/** What stands at a file's place, and what it holds when it could be read. */
struct Contents
{
    enum class Kind
    {
        nothing,
        bytes,
        tooLarge,
        notARegularFile,
        unreadable
    };

    Kind kind = Kind::nothing;
    std::string bytes;
    std::string error;
};

/** Reads the file at path if it is a regular file of at most largest bytes. A FIFO, a device or a
    folder there is never opened for long enough to block, and never read. */
Contents readBounded (const std::string& path, std::size_t largest);

/** Writes all of data, through interrupted and partial writes; false with errno set when it cannot. */
bool writeAll (int fd, const char* data, std::size_t size);

/** Flushes a folder's entries to the disk: a file made or renamed in it is only there for good once
    the folder is. Best effort: by then the change is done and visible, and nothing can undo it. */
void syncFolder (const std::string& folder);

/** The text of the current errno. */
std::string lastError();

/** One line on stderr, in the program's name. */
void tell (const std::string& line);

} // namespace posix
