// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal/JournalFile.h"

#include "posix/Paths.h"
#include "posix/SafeFile.h"
#include "posix/ScopedDescriptor.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace
{

using posix::folderOf, posix::ScopedDescriptor;

/** Makes the folder and its parents, each readable by its owner alone, as a data folder should be. */
bool makeFolders (const std::string& folder)
{
    struct stat status = {};
    if (::stat (folder.c_str(), &status) == 0)
    {
        if (S_ISDIR (status.st_mode))
            return true;
        // stat() succeeded here, so errno is set by hand: appendLine puts posix::lastError() in
        // its message once this returns false.
        errno = ENOTDIR;
        return false;
    }

    // Parents come first, since mkdir makes one level only. With just /a present, /a/b/c recurses
    // to /a/b, which recurses to /a and finds it, then /a/b and /a/b/c are made in turn. The tests
    // for "/" and "." end the recursion, as folderOf gives those two back unchanged.
    if (folder != "/" && folder != "." && !makeFolders (folderOf (folder)))
        return false;

    // EEXIST counts as success because another process may have made the folder since the stat
    // above.
    return ::mkdir (folder.c_str(), S_IRWXU) == 0 || errno == EEXIST;
}

std::string homeFolder()
{
    // An empty HOME counts as unset; the password entry of the effective user is asked next.
    if (const char* home = std::getenv ("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const auto* entry = ::getpwuid (::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

/** Says the line unless it is the one said last. */
void tellOnce (std::string& told, const std::string& line)
{
    // The caller owns told: clearing it lets the same line be said again.
    if (line != told)
        posix::tell (line);
    told = line;
}

} // namespace

JournalFile::JournalFile (std::string path)
    : place (std::move (path))
{
}

std::string JournalFile::defaultPath()
{
    const char* dataHome = std::getenv ("XDG_DATA_HOME");
    const std::string folder =
        dataHome != nullptr && dataHome[0] == '/' ? std::string (dataHome) : homeFolder() + "/.local/share";
    return folder + "/quenari/journal.csv";
}

void JournalFile::tellNotARegularFile()
{
    // Both append and read come here and share the flag, which nothing resets, so the line is said
    // once in the object's life.
    if (!notARegularFileTold)
        posix::tell (place + " is not a regular file: it is left alone, and no session is recorded there");
    notARegularFileTold = true;
}

bool JournalFile::append (const JournalEntry& entry)
{
    const auto problem = appendLine (journal_format::line (entry));

    if (problem.empty())
    {
        // A success arms the message again, so a later failure is reported anew.
        appendFailureTold = false;
        return true;
    }

    // This text must match what appendLine returns in two places. tellNotARegularFile has already
    // spoken in that case, and a second message would repeat it.
    if (problem != "not a regular file" && !appendFailureTold)
    {
        posix::tell ("this session could not be added to the journal " + place + " (" + problem +
                     "): the lines there before are as they were");
        appendFailureTold = true;
    }
    return false;
}

std::string JournalFile::appendLine (const std::string& line)
{
    if (!makeFolders (folderOf (place)))
        return "the folder " + folderOf (place) + " cannot be made: " + posix::lastError();

    // Looking first spares a device the open; the opened descriptor is what is trusted.
    struct stat status = {};
    // A failed stat is passed over: a missing file is made by the open below, and other errors
    // show up there.
    if (::stat (place.c_str(), &status) == 0 && !S_ISREG (status.st_mode))
    {
        tellNotARegularFile();
        return "not a regular file";
    }

    // Non-blocking, so that a FIFO put there since the look cannot hold the open; for reading too, to
    // see how the last line ends.
    const ScopedDescriptor output (::open (
        place.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR));
    if (output.get() < 0)
        return posix::lastError();
    // This overwrites what the look by path found, so the type, owner and size used from here on
    // are those of the file really opened.
    if (::fstat (output.get(), &status) != 0)
        return posix::lastError();
    if (!S_ISREG (status.st_mode))
    {
        tellNotARegularFile();
        return "not a regular file";
    }
    if (status.st_uid != ::geteuid())
        return "it belongs to another user";

    std::string text;
    // An empty file, new or not, gets the header first. Otherwise the last byte decides: after a
    // file ending in "abc" with no newline, the text is a newline, the line and a newline, so the
    // two lines stay apart.
    if (status.st_size == 0)
        text.append (journal_format::header).append ("\n");
    else if (char last = 0; ::pread (output.get(), &last, 1, status.st_size - 1) == 1 && last != '\n')
        text.append ("\n");
    text.append (line).append ("\n");

    // One write, so that a line another process appends at the same moment goes before or after it,
    // never into it.
    ssize_t written = -1;
    // Only a write that took nothing is tried again. Sending the rest of a short write would need
    // a second write, and another process's line could land between the two.
    do
        written = ::write (output.get(), text.data(), text.size());
    while (written < 0 && errno == EINTR);

    if (written != static_cast<ssize_t> (text.size()))
    {
        // The error's text is taken before fstat and ftruncate, which may change errno.
        auto error = written < 0 ? posix::lastError() : std::string ("the disk is full");
        // Part of a line would spoil the next one too: take it back while nothing has followed it.
        struct stat after = {};
        // If the file held 1000 bytes and 40 of 60 got in, it is cut back to 1000 only while its
        // size is 1040. Any other size means someone else has written too, and cutting would lose
        // their line.
        if (written > 0 && ::fstat (output.get(), &after) == 0 && after.st_size == status.st_size + written)
            static_cast<void> (::ftruncate (output.get(), status.st_size));
        return error;
    }

    if (::fsync (output.get()) != 0)
        return "it could not be synced to the disk: " + posix::lastError();

    // A new file's name reaches the disk with its folder.
    if (status.st_size == 0)
        posix::syncFolder (folderOf (place));

    return {};
}

JournalFile::Contents JournalFile::read()
{
    auto file = posix::readBounded (place, largestReadableSize);
    Contents contents;

    switch (file.kind)
    {
        case posix::Contents::Kind::nothing:
            return contents;
        case posix::Contents::Kind::notARegularFile:
            tellNotARegularFile();
            return contents;
        case posix::Contents::Kind::unreadable:
            // The error is part of the line compared, so a different error is said even straight
            // after this one.
            tellOnce (readProblemTold, "the journal " + place + " cannot be read (" + file.error + ")");
            return contents;
        case posix::Contents::Kind::tooLarge:
            tellOnce (readProblemTold, "the journal " + place + " is larger than " +
                                           std::to_string (largestReadableSize / 1024 / 1024) +
                                           " MB and is not read");
            return contents;
        case posix::Contents::Kind::bytes:
            break;
    }
    // The file was read, so the same problem is told again if it comes back.
    readProblemTold.clear();

    const std::string_view bytes (file.bytes);
    for (std::size_t from = 0; from < bytes.size();)
    {
        // A last line without a newline is still taken: for "a\nb" the first pass gives "a" and
        // moves from to 2, the second finds no newline, gives "b" and sets from to the size, which
        // ends the loop.
        const auto end = bytes.find ('\n', from);
        auto text = bytes.substr (from, end == std::string_view::npos ? std::string_view::npos : end - from);
        from = end == std::string_view::npos ? bytes.size() : end + 1;

        // Lines ending in CR LF parse like the others.
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix (1);
        // The header is skipped wherever it stands, not just at the top.
        if (text.empty() || text == journal_format::header)
            continue;

        if (auto entry = journal_format::parse (text))
            contents.entries.push_back (std::move (*entry));
        else
            ++contents.damagedLines;
    }

    if (contents.damagedLines > 0 && contents.damagedLines != damagedLinesTold)
        posix::tell (std::to_string (contents.damagedLines) +
                     (contents.damagedLines == 1 ? " line" : " lines") + " of the journal " + place +
                     " could not be read and " +
                     (contents.damagedLines == 1 ? "was skipped; the file keeps it"
                                                 : "were skipped; the file keeps them"));
    // Stored even when zero, so a count that goes from 2 to 0 and back to 2 is told twice.
    damagedLinesTold = contents.damagedLines;

    return contents;
}
