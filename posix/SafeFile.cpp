// SPDX-License-Identifier: GPL-3.0-or-later
#include "posix/SafeFile.h"

#include "posix/ScopedDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace posix
{

std::string lastError()
{
    // Call it before anything else can change errno.
    return std::strerror (errno);
}

void tell (const std::string& line)
{
    std::fprintf (stderr, "quenari: %s\n", line.c_str());
}

Contents readBounded (const std::string& path, std::size_t largest)
{
    // Reads errno when called, so it must directly follow the failed call. ENOTDIR counts too: a
    // parent that is a file means nothing can be at the path.
    const auto missing = [] { return errno == ENOENT || errno == ENOTDIR; };

    // Looking first spares a device the open; the opened descriptor is what is trusted.
    struct stat status = {};
    if (::stat (path.c_str(), &status) != 0)
        return missing() ? Contents{} : Contents{Contents::Kind::unreadable, {}, lastError()};
    if (!S_ISREG (status.st_mode))
        return {Contents::Kind::notARegularFile, {}, {}};

    // Non-blocking, so that a FIFO put there since the look cannot hold the open.
    const ScopedDescriptor input (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (input.get() < 0)
        return missing() ? Contents{} : Contents{Contents::Kind::unreadable, {}, lastError()};
    // The path may have changed hands since the stat, so the type is checked again on the
    // descriptor.
    if (::fstat (input.get(), &status) != 0 || !S_ISREG (status.st_mode))
        return {Contents::Kind::notARegularFile, {}, {}};
    // Refuses a file already too large before reading any of it; one of exactly largest bytes is
    // accepted.
    if (static_cast<unsigned long long> (status.st_size) > largest)
        return {Contents::Kind::tooLarge, {}, {}};

    Contents contents{Contents::Kind::bytes, {}, {}};
    char block[4096];

    // One byte past the bound tells a file that grew since fstat.
    while (contents.bytes.size() <= largest)
    {
        const auto got = ::read (input.get(), block, sizeof (block));
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            // The bytes read so far are dropped, so a caller never takes part of a file for the
            // whole.
            return {Contents::Kind::unreadable, {}, lastError()};
        }
        contents.bytes.append (block, static_cast<std::size_t> (got));
    }

    // The loop goes on at exactly largest bytes, so a file of that size passes only after a read
    // returns 0; any further byte lands here.
    if (contents.bytes.size() > largest)
        return {Contents::Kind::tooLarge, {}, {}};

    return contents;
}

void syncFolder (const std::string& folder)
{
    // Best effort: a folder that cannot be opened or synced is passed over, and the caller is not
    // told. errno may change.
    const ScopedDescriptor opened (::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() >= 0)
        ::fsync (opened.get());
}

bool writeAll (int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write of 0 sets no errno, so one is supplied for the caller to report.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        // If 60 of 100 bytes were taken, the next write starts 60 further on with 40 left. On
        // failure, the bytes already written stay written.
        data += written;
        size -= static_cast<std::size_t> (written);
    }
    return true;
}

} // namespace posix
