// SPDX-License-Identifier: GPL-3.0-or-later
#include "posix/AtomicReplacement.h"

#include "posix/Paths.h"
#include "posix/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace posix
{

namespace
{

/** A hidden name beside target for building it, cut short where the folder's names would be too long. */
std::string temporaryPattern (const std::string& target)
{
    const auto folder = folderOf (target);
    const auto leaf = leafOf (target);
    const std::string suffix = ".partial-XXXXXX";
    const long longestName = ::pathconf (folder.c_str(), _PC_NAME_MAX);
    const std::size_t room =
        static_cast<std::size_t> (longestName > 0 ? longestName : 255) - suffix.size() - 1;
    std::size_t keep = std::min (leaf.size(), room);
    // Never cut a UTF-8 character in half.
    while (keep > 0 && keep < leaf.size() && (static_cast<unsigned char> (leaf[keep]) & 0xc0) == 0x80)
        --keep;
    return folder + "/." + leaf.substr (0, keep) + suffix;
}

/** The permission bits the new contents get: the replaced file's, or the caller's for a new file.
    Set-user-ID, set-group-ID and sticky bits are never carried over: on a file we have just filled
    with new contents (preferences, a render) a set-ID bit would make a program of data. */
mode_t modeFor (const std::string& target, mode_t newFileMode)
{
    struct stat existing = {};
    if (::stat (target.c_str(), &existing) == 0 && S_ISREG (existing.st_mode))
        return existing.st_mode & 0777;
    return newFileMode;
}

} // namespace

AtomicReplacement::AtomicReplacement (std::string targetPath, mode_t newFileMode)
    : target (std::move (targetPath))
    , mode (modeFor (target, newFileMode))
    , temporary (temporaryPattern (target))
    , output (::mkostemp (temporary.data(), O_CLOEXEC))
{
    if (!isOpen())
    {
        const int error = errno;
        temporary.clear();
        errno = error;
    }
}

AtomicReplacement::~AtomicReplacement()
{
    if (!temporary.empty())
        ::unlink (temporary.c_str());
}

AtomicReplacement::Outcome AtomicReplacement::fail (Outcome outcome)
{
    const int error = errno;
    output.closeNow();
    ::unlink (temporary.c_str());
    temporary.clear();
    errno = error;
    return outcome;
}

AtomicReplacement::Outcome AtomicReplacement::commit()
{
    if (!isOpen())
    {
        errno = EBADF;
        return Outcome::notWritten;
    }

    // The temporary file is its owner's alone while it fills; it takes its final bits only once whole.
    if (::fchmod (output.get(), mode) != 0 || ::fsync (output.get()) != 0 || !output.closeNow())
        return fail (Outcome::notWritten);

    if (::rename (temporary.c_str(), target.c_str()) != 0)
        return fail (Outcome::notRenamed);

    temporary.clear();

    // Always: until the folder is on the disk, a power cut may bring back the old file, or none.
    syncFolder (folderOf (target));
    return Outcome::done;
}

} // namespace posix
