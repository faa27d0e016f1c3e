// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestFolder.h"

#include "posix/Paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace
{

TEST (Paths, aPathSplitsIntoItsFolderAndItsLastName)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* leaf;
    };
    const Case cases[] = {{"name", ".", "name"},
                          {"/name", "/", "name"},
                          {"folder/name", "folder", "name"},
                          {"/a/b/name.wav", "/a/b", "name.wav"},
                          {"./.hidden", ".", ".hidden"}};

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.path);
        EXPECT_EQ (posix::folderOf (row.path), row.folder);
        EXPECT_EQ (posix::leafOf (row.path), row.leaf);
    }
}

/** A chain of links in folder: start -> link-1 -> ... -> end, each naming the next relatively (from a
    folder of its own, so that only a walk from the link's folder finds it), the last naming "end"
    (made as a file when live). Returns start's path. */
std::string makeChain (const TestFolder& folder, int links, bool live)
{
    // What link number `link` names: the next one, or the end.
    const auto nameOf = [&] (int link)
    { return link + 1 == links ? std::string ("end") : "link-" + std::to_string (link + 1); };
    ::mkdir ((folder / "in").c_str(), 0700);
    if (live)
        TestFolder::write (folder / "end", "end\n");
    for (int link = 0; link < links; ++link)
    {
        const auto place = link == 0 ? folder / "in/start" : folder / ("link-" + std::to_string (link));
        const auto next = (link == 0 ? "../" : "") + nameOf (link);
        if (::symlink (next.c_str(), place.c_str()) != 0)
            ADD_FAILURE() << "cannot link " << place << ": " << std::strerror (errno);
    }
    return links == 0 ? folder / "end" : folder / "in/start";
}

bool sameFile (const std::string& first, const std::string& second)
{
    struct stat a = {}, b = {};
    return ::stat (first.c_str(), &a) == 0 && ::stat (second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool isLink (const std::string& path)
{
    struct stat status = {};
    return ::lstat (path.c_str(), &status) == 0 && S_ISLNK (status.st_mode);
}

TEST (Paths, linksAreFollowedToTheFileTheyNameUpToTheKernelsOwnLimit)
{
    struct Case
    {
        int links;
        bool live;
        int error;
    };
    // Linux itself follows 40 links and refuses a 41st; a chain that ends nowhere yet is held to the same.
    const Case cases[] = {{0, true, 0},  {1, true, 0},  {40, true, 0},  {41, true, ELOOP},
                          {0, false, 0}, {1, false, 0}, {40, false, 0}, {41, false, ELOOP}};

    for (const auto& row : cases)
    {
        SCOPED_TRACE (std::to_string (row.links) + (row.live ? " links to a file" : " links to nothing yet"));
        const TestFolder folder;
        const auto start = makeChain (folder, row.links, row.live);
        struct stat status = {};
        if (row.live)
        {
            EXPECT_EQ (::stat (start.c_str(), &status) == 0 ? 0 : errno, row.error)
                << "as the kernel follows it";
        }

        std::string target;
        EXPECT_EQ (posix::followLinks (start, target), row.error);
        if (row.error != 0)
            continue;

        // What is found is a file's own path, never a link, and writing there is writing through start.
        EXPECT_FALSE (isLink (target)) << target;
        if (!row.live)
        {
            EXPECT_NE (::stat (target.c_str(), &status), 0);
            TestFolder::write (target, "made\n");
        }
        EXPECT_TRUE (sameFile (start, target)) << target;
    }
}

TEST (Paths, aLoopOfLinksIsRefused)
{
    const TestFolder folder;
    ASSERT_EQ (::symlink ("b", (folder / "a").c_str()), 0);
    ASSERT_EQ (::symlink ("a", (folder / "b").c_str()), 0);

    std::string target;
    EXPECT_EQ (posix::followLinks (folder / "a", target), ELOOP);
}

} // namespace
