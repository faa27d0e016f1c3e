// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

/** A fresh folder of the test's own, and the file systems the tests put in its place. */
class JournalFolder : public TestFolder
{
public:
    /** Whether this process may mount file systems where no one else sees them (see the tests' main). */
    static bool privateMounts;

    JournalFolder()
        : TestFolder ("quenari-journal")
    {
    }

    ~JournalFolder()
    {
        if (mounted)
            ::umount2 (path().c_str(), MNT_DETACH);
    }

    JournalFolder (const JournalFolder&) = delete;
    JournalFolder& operator= (const JournalFolder&) = delete;

    /** Puts a tmpfs of this many bytes in the folder's place. */
    bool mountTinyDisk (const std::string& size)
    {
        mounted =
            ::mount ("quenari-test", path().c_str(), "tmpfs", 0, ("size=" + size + ",mode=700").c_str()) == 0;
        return mounted;
    }

    /** Makes the folder's tmpfs read-only. */
    bool makeReadOnly() const
    {
        return ::mount ("quenari-test", path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    bool mounted = false;
};

/** What the code under test says on stderr while the object lives. */
class CapturedStderr
{
public:
    CapturedStderr()
    {
        std::fflush (stderr);
        saved = ::dup (2);
        std::FILE* file = std::tmpfile();
        capture = ::dup (::fileno (file));
        std::fclose (file);
        ::dup2 (capture, 2);
    }

    ~CapturedStderr() { restore(); }

    CapturedStderr (const CapturedStderr&) = delete;
    CapturedStderr& operator= (const CapturedStderr&) = delete;

    /** Everything said so far. */
    std::string text()
    {
        std::fflush (stderr);
        std::string said;
        char block[4096];
        for (off_t at = 0;;)
        {
            const auto got = ::pread (capture, block, sizeof (block), at);
            if (got <= 0)
                break;
            said.append (block, static_cast<std::size_t> (got));
            at += got;
        }
        return said;
    }

    /** How many lines have been said. */
    int lines()
    {
        int count = 0;
        for (const char c : text())
            count += c == '\n' ? 1 : 0;
        return count;
    }

private:
    int saved = -1;
    int capture = -1;

    void restore()
    {
        if (saved < 0)
            return;
        std::fflush (stderr);
        ::dup2 (saved, 2);
        ::close (saved);
        ::close (capture);
        saved = -1;
    }
};
