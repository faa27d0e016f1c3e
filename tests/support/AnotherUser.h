// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <utility>

/** The unprivileged account that tests run as when they must be someone other than root. */
constexpr uid_t unprivilegedUser = 65534;
constexpr gid_t unprivilegedGroup = 65534;

/** Drops this (child) process to the unprivileged account; false when that is refused. */
inline bool becomeUnprivilegedUser()
{
    return ::setgid (unprivilegedGroup) == 0 && ::setuid (unprivilegedUser) == 0;
}

/** Runs body in a child process as the unprivileged account and returns its exit status (100 when the
    child could not drop to that account, -1 when it did not exit). Needs root. */
template <typename Body>
int runAsAnotherUser (Body body)
{
    const auto child = ::fork();

    if (child == 0)
    {
        if (!becomeUnprivilegedUser())
            ::_exit (100);
        ::_exit (body());
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

/** Runs body where permissions are enforced: as the unprivileged account when this process is root
    (root may write anywhere), else in a child of this same user. Returns the child's exit status. */
template <typename Body>
int runWherePermissionsHold (Body body)
{
    if (::geteuid() == 0)
        return runAsAnotherUser (std::move (body));

    const auto child = ::fork();

    if (child == 0)
        ::_exit (body());

    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
