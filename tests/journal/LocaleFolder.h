// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>

/** The named locales, compiled from the system's locale sources into a folder of the test's own, where
    LOCPATH points the C library while the object lives: the test does not depend on which locales the
    machine has generated. */
class LocaleFolder
{
public:
    LocaleFolder (std::initializer_list<const char*> names)
    {
        std::string pattern =
            std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp") +
            "/quenari-locales-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make " << pattern;
        folder = pattern;

        for (const char* name : names)
        {
            const auto command = "localedef -i " + std::string (name) + " -f UTF-8 " + folder + "/" + name +
                                 ".UTF-8 >/dev/null 2>&1";
            EXPECT_EQ (std::system (command.c_str()), 0) << command;
        }
        ::setenv ("LOCPATH", folder.c_str(), 1);
    }

    ~LocaleFolder()
    {
        ::unsetenv ("LOCPATH");
        std::system (("rm -rf " + folder).c_str());
    }

    LocaleFolder (const LocaleFolder&) = delete;
    LocaleFolder& operator= (const LocaleFolder&) = delete;

private:
    std::string folder;
};

/** LC_TIME as named, and no LC_ALL to override it, while the object lives. */
class ScopedLocale
{
public:
    explicit ScopedLocale (const char* name)
    {
        ::unsetenv ("LC_ALL");
        ::setenv ("LC_TIME", name, 1);
    }
    ~ScopedLocale() { ::unsetenv ("LC_TIME"); }
    ScopedLocale (const ScopedLocale&) = delete;
    ScopedLocale& operator= (const ScopedLocale&) = delete;
};
