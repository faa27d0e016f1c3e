// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <thread>

/** One running instance per user, on Linux.

    The first launch binds an abstract-namespace Unix socket whose name carries the user id; the
    kernel frees the name when the process ends, however it ends. A later launch by the same user
    finds the name taken, connects, sends one fixed message and exits; the running instance answers
    and hands the launch to its message thread. Abstract names have no file permissions, so both ends
    check the other's credentials: only the same user is answered, and a name held by another user is
    not trusted (that launch then runs on its own). Anything but the fixed message is ignored.

    Setting QUENARI_INSTANCE_NAME gives a private instance name, so that tests can run instances side
    by side without finding each other or the user's own.
*/

/** The socket name of this user's instance (without the abstract namespace's leading zero byte). */
std::string instanceNameForThisUser();

/** The claim on an instance name, made once at start-up. */
class InstanceClaim
{
public:
    enum class Outcome
    {
        /** This process holds the name and should listen for later launches. */
        first,
        /** An instance of this user runs and has taken this launch: exit now. */
        handedOver,
        /** The name could neither be held nor reached (held by another user, held by an
            instance that never answers, or the socket layer refused): run on its own, without
            listening. */
        alone
    };

    /** Claims the name, or tells the instance that holds it of this launch. A launch counts as
        handed over only when the holder answers that it has taken it; a holder that hangs up or
        does not answer is waited out, and this launch takes the name once it is free. */
    explicit InstanceClaim (const std::string& name);
    ~InstanceClaim();

    Outcome outcome() const noexcept { return result; }

    /** The listening socket when the outcome is first, else -1. */
    int socket() const noexcept { return listeningSocket; }

    InstanceClaim (const InstanceClaim&) = delete;
    InstanceClaim& operator= (const InstanceClaim&) = delete;

private:
    int listeningSocket = -1;
    Outcome result = Outcome::alone;
};

/** A later launch that has reached the running instance and waits for its answer. Acknowledging it
    tells the launch that it has been handed over, and it exits; dropping it unacknowledged hangs up,
    and that launch then starts an instance itself once the name is free. */
class PendingLaunch
{
public:
    explicit PendingLaunch (int connection) noexcept;
    PendingLaunch (PendingLaunch&& other) noexcept;
    ~PendingLaunch();

    /** Answers "ok". Call it only once the launch has been taken, such as the window brought forward. */
    void acknowledge();

    PendingLaunch (const PendingLaunch&) = delete;
    PendingLaunch& operator= (const PendingLaunch&) = delete;
    PendingLaunch& operator= (PendingLaunch&&) = delete;

private:
    int connection;
};

/** Answers later launches on a claimed name, on a thread of its own.

    Each valid launch is handed to onAnotherLaunch on that thread, which acknowledges it, at once or
    later from another thread, or drops it. The destructor stops the thread at once, even while a
    caller is connected and silent, and joins it.
*/
class InstanceListener
{
public:
    InstanceListener (const InstanceClaim&, std::function<void (PendingLaunch)> onAnotherLaunch);
    ~InstanceListener();

    InstanceListener (const InstanceListener&) = delete;
    InstanceListener& operator= (const InstanceListener&) = delete;

private:
    int listeningSocket;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::function<void (PendingLaunch)> onAnotherLaunch;
    std::thread thread;

    void run();
    bool receivesLaunchMessage (int connection) const;
};
