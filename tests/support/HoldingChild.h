// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AnotherUser.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

/** A child process that sets something up and holds on to it: it reports one character through a pipe
    once it is ready, and lives until it is killed, by this object as it goes or earlier by the test,
    to free what it held as a crash would. */
class HoldingChild
{
public:
    enum class Account
    {
        thisOne,
        unprivileged
    };

    /** Runs setUp (report, holdOn) in a child as the account and waits for its report. setUp reports a
        character when it is ready and then calls holdOn, which never returns, so that what it made
        lives on. */
    template <typename SetUp>
    HoldingChild (Account account, const SetUp& setUp)
    {
        int ready[2];
        if (::pipe (ready) != 0)
            return;

        child = ::fork();

        if (child == 0)
        {
            ::close (ready[0]);
            if (account == Account::unprivileged && !becomeUnprivilegedUser())
                ::_exit (100);
            setUp ([&] (char what) { [[maybe_unused]] const auto written = ::write (ready[1], &what, 1); },
                   []
                   {
                       for (;;)
                           ::pause();
                   });
            ::_exit (0);
        }

        // With the parent's writing end closed, a child that dies before its report ends the read.
        ::close (ready[1]);
        if (child < 0 || ::read (ready[0], &report, 1) != 1)
            report = 0;
        ::close (ready[0]);
    }

    ~HoldingChild() { kill(); }

    HoldingChild (const HoldingChild&) = delete;
    HoldingChild& operator= (const HoldingChild&) = delete;

    /** What the child reported once ready (0 when it died first). */
    char reported() const { return report; }

    /** Stops the child where it is, as SIGSTOP does to a process the user suspends. */
    void stop() const
    {
        if (child > 0)
            ::kill (child, SIGSTOP);
    }

    /** Kills the child at once, stopped or not, and reaps it. */
    void kill()
    {
        if (child > 0)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
        }
        child = -1;
    }

private:
    pid_t child = -1;
    char report = 0;
};
