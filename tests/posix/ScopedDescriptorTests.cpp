// SPDX-License-Identifier: GPL-3.0-or-later
#include "posix/ScopedDescriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace
{

bool isOpen (int descriptor)
{
    // F_GETFD changes nothing and fails with EBADF when the number is not open, so another error
    // still counts as open.
    return ::fcntl (descriptor, F_GETFD) != -1 || errno != EBADF;
}

int openSomething()
{
    return ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST (ScopedDescriptor, closesWhatItHoldsWhenItGoes)
{
    int held = -1;
    {
        const posix::ScopedDescriptor descriptor (openSomething());
        held = descriptor.get();
        ASSERT_TRUE (isOpen (held));
    }
    EXPECT_FALSE (isOpen (held));
}

TEST (ScopedDescriptor, aReleasedDescriptorStaysOpenForItsNewOwner)
{
    int released = -1;
    {
        posix::ScopedDescriptor descriptor (openSomething());
        released = descriptor.release();
        // After release the object holds -1, so its destructor leaves the descriptor to the new
        // owner.
        EXPECT_EQ (descriptor.get(), -1);
    }
    EXPECT_TRUE (isOpen (released));
    ::close (released);
}

TEST (ScopedDescriptor, closingEarlyTellsTheOutcomeAndNeverClosesTwice)
{
    int reused = -1;
    {
        posix::ScopedDescriptor descriptor (openSomething());
        const int first = descriptor.get();
        EXPECT_TRUE (descriptor.closeNow());
        EXPECT_FALSE (isOpen (first));
        EXPECT_TRUE (descriptor.closeNow()) << "nothing left to close";

        // The number is free again: whatever takes it next is not the scoped descriptor's to close.
        reused = openSomething();
        // open() returns the lowest free number, so the one just closed comes back. The destructor
        // at the end of this scope would close it if closeNow had not made the object forget it.
        ASSERT_EQ (reused, first);
    }
    EXPECT_TRUE (isOpen (reused));
    ::close (reused);
}

TEST (ScopedDescriptor, aCloseThatFailsIsTold)
{
    posix::ScopedDescriptor descriptor (openSomething());
    // Closed behind its back: its own close then fails, and says so.
    ASSERT_EQ (::close (descriptor.get()), 0);
    // close() on a number that is no longer open fails with EBADF, which closeNow reports as
    // false.
    EXPECT_FALSE (descriptor.closeNow());
}

} // namespace
