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
        /** An instance of this user runs and has been told of this launch: exit now. */
        handedOver,
        /** The name could neither be held nor reached (held by another user, or the socket
            layer refused): run on its own, without listening. */
        alone
    };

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

/** Answers later launches on a claimed name, on a thread of its own.

    Each valid launch calls onAnotherLaunch on that thread. The destructor stops the thread at once,
    even while a caller is connected and silent, and joins it.
*/
class InstanceListener
{
public:
    InstanceListener (const InstanceClaim&, std::function<void()> onAnotherLaunch);
    ~InstanceListener();

    InstanceListener (const InstanceListener&) = delete;
    InstanceListener& operator= (const InstanceListener&) = delete;

private:
    int listeningSocket;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::function<void()> onAnotherLaunch;
    std::thread thread;

    void run();
    bool receivesLaunchMessage (int connection) const;
};
