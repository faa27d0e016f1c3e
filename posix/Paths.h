// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** Where a path leads. Plain POSIX. */
namespace posix
{

/** The most symbolic links followed from one path: Linux's own limit, so that a chain followed here
    ends where one the kernel follows does. */
constexpr int mostLinksFollowed = 40;

/** The folder that holds path: "." for a bare name, "/" for a name in the root. */
std::string folderOf (const std::string& path);

/** The last name of path. */
std::string leafOf (const std::string& path);

/** Follows path through symbolic links to what they finally name, which may not exist yet: a
    dangling link is followed as a live one is, so that writing through it makes its target. Returns
    0, or the errno that stops it: ELOOP past mostLinksFollowed links. */
int followLinks (const std::string& path, std::string& target);

} // namespace posix
