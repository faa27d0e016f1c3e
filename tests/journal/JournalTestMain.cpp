// SPDX-License-Identifier: GPL-3.0-or-later
#include "JournalFolder.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

bool JournalFolder::privateMounts = false;

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The tests that mount file systems of their own do so in a mount namespace of this process's, so
    // that nothing they mount is seen outside it or outlives it, however the test ends.
    JournalFolder::privateMounts =
        ::unshare (CLONE_NEWNS) == 0 && ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;

    return RUN_ALL_TESTS();
}
