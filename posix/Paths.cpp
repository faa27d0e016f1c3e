// SPDX-License-Identifier: GPL-3.0-or-later
#include "posix/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace posix
{

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at position 0 is kept, since cutting there would turn "/a" into an empty path.
    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string leafOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    // A path that ends in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

int followLinks (const std::string& path, std::string& target)
{
    target = path;
    struct stat existing = {};
    if (::stat (path.c_str(), &existing) == 0)
    {
        // The system follows live links, including the ones in /proc that name no path.
        if (S_ISREG (existing.st_mode))
            if (char* resolved = ::realpath (path.c_str(), nullptr))
            {
                target = resolved;
                std::free (resolved);
            }
        return 0;
    }
    // ENOENT means either that nothing is there or that a link dangles; the loop below tells them
    // apart.
    if (errno != ENOENT)
        return errno;

    for (int hops = 0;; ++hops)
    {
        struct stat info = {};
        // The chain ends at a name that does not exist yet, which is a success: target holds that
        // name.
        if (::lstat (target.c_str(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK (info.st_mode))
            return 0;
        // Tested only once another link is found, so 40 links pass and the 41st gives ELOOP.
        if (hops == mostLinksFollowed)
            return ELOOP;

        std::vector<char> link (static_cast<std::size_t> (info.st_size > 0 ? info.st_size : 255) + 2);
        const ssize_t length = ::readlink (target.c_str(), link.data(), link.size());
        if (length < 0)
            return errno;
        // readlink cuts a long result without saying so; a full buffer therefore counts as too
        // long.
        if (static_cast<std::size_t> (length) >= link.size())
            return ENAMETOOLONG;
        const std::string next (link.data(), static_cast<std::size_t> (length));
        // A relative link starts from its own folder: /a/b pointing to c leads to /a/c.
        target = next.front() == '/' ? next : folderOf (target).append ("/").append (next);
    }
}

} // namespace posix
