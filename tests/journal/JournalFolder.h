#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

/** A fresh folder of the test's own, removed with everything in it, and what the tests do to it. */
class JournalFolder
{
public:
    /** Whether this process may mount file systems where no one else sees them (see the tests' main). */
    static bool privateMounts;

    JournalFolder()
    {
        std::string pattern =
            std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp") +
            "/quenari-journal-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make " << pattern;
        folder = pattern;
    }

    ~JournalFolder()
    {
        if (mounted)
            ::umount2 (folder.c_str(), MNT_DETACH);
        std::system (("rm -rf '" + folder + "'").c_str());
    }

    JournalFolder (const JournalFolder&) = delete;
    JournalFolder& operator= (const JournalFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string operator/ (const std::string& name) const { return folder + "/" + name; }

    /** Puts a tmpfs of this many bytes in the folder's place. */
    bool mountTinyDisk (const std::string& size)
    {
        mounted =
            ::mount ("quenari-test", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=700").c_str()) == 0;
        return mounted;
    }

    /** Makes the folder's tmpfs read-only. */
    bool makeReadOnly() const
    {
        return ::mount ("quenari-test", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    static std::string contents (const std::string& file)
    {
        std::ifstream in (file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void write (const std::string& file, const std::string& text)
    {
        std::ofstream (file, std::ios::binary) << text;
    }

private:
    std::string folder;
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
