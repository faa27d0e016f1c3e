// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/** A fresh folder of the test's own in $TMPDIR (or /tmp), named after what it is for, removed with
    everything in it, and the looks at files that the tests of files take. */
class TestFolder
{
public:
    explicit TestFolder (const std::string& purpose = "quenari-test")
    {
        const char* temporary = std::getenv ("TMPDIR");
        std::string pattern = std::string (temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                              "/" + purpose + "-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make " << pattern;
        folder = pattern;
    }

    // Made writable first, so that what a test locked can go too.
    ~TestFolder() { std::system (("chmod -R u+rwx '" + folder + "'; rm -rf '" + folder + "'").c_str()); }

    TestFolder (const TestFolder&) = delete;
    TestFolder& operator= (const TestFolder&) = delete;

    const std::string& path() const { return folder; }
    std::string operator/ (const std::string& name) const { return folder + "/" + name; }

    /** The names in the folder, hidden ones too, sorted. */
    std::vector<std::string> names() const { return namesIn (folder); }

    static std::vector<std::string> namesIn (const std::string& path)
    {
        std::vector<std::string> found;
        if (DIR* listing = ::opendir (path.c_str()))
        {
            while (const dirent* entry = ::readdir (listing))
                if (std::string name = entry->d_name; name != "." && name != "..")
                    found.push_back (name);
            ::closedir (listing);
        }
        std::sort (found.begin(), found.end());
        return found;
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

    /** The permission bits of file, set-ID and sticky bits included; -1 when there is no file. */
    static int modeOf (const std::string& file)
    {
        struct stat status = {};
        return ::stat (file.c_str(), &status) == 0 ? static_cast<int> (status.st_mode & 07777) : -1;
    }

private:
    std::string folder;
};
