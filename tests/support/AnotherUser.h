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

/** A child process, as the unprivileged account, that sets something up, reports one character when
    it is ready and holds on to what it made until this object goes (which releases and reaps it). */
class HeldByAnotherUser
{
public:
    /** Runs setUp (returning the character to report) in the child and waits for its report. */
    template <typename SetUp>
    explicit HeldByAnotherUser (SetUp setUp)
    {
        if (::pipe (ready) != 0 || ::pipe (release) != 0)
            return;

        child = ::fork();

        if (child == 0)
        {
            if (!becomeUnprivilegedUser())
                ::_exit (100);
            // setUp's objects live until the parent releases the child.
            setUp ([this] (char what) { [[maybe_unused]] const auto written = ::write (ready[1], &what, 1); },
                   [this]
                   {
                       char done = 0;
                       [[maybe_unused]] const auto got = ::read (release[0], &done, 1);
                   });
            ::_exit (0);
        }

        if (::read (ready[0], &report, 1) != 1)
            report = 0;
    }

    ~HeldByAnotherUser()
    {
        const char done = 1;
        [[maybe_unused]] const auto written = ::write (release[1], &done, 1);
        if (child > 0)
            ::waitpid (child, nullptr, 0);
        for (const int fd : {ready[0], ready[1], release[0], release[1]})
            if (fd >= 0)
                ::close (fd);
    }

    HeldByAnotherUser (const HeldByAnotherUser&) = delete;
    HeldByAnotherUser& operator= (const HeldByAnotherUser&) = delete;

    /** What the child reported once ready (0 when it died first). */
    char reported() const { return report; }

private:
    int ready[2]{-1, -1};
    int release[2]{-1, -1};
    pid_t child = -1;
    char report = 0;
};
