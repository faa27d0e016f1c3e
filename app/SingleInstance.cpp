#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{

// Records, not a byte stream: one recv sees exactly what the other side sent, no more.
constexpr int socketType = SOCK_SEQPACKET | SOCK_CLOEXEC;
constexpr char launchMessage[] = "quenari: launched again";
constexpr std::size_t launchLength = sizeof (launchMessage) - 1;
constexpr char acknowledgement[] = "ok";
constexpr int claimAttempts = 3;
constexpr int replyTimeoutMs = 3000;
constexpr int messageTimeoutMs = 1000;

class ScopedDescriptor
{
public:
    explicit ScopedDescriptor (int descriptor)
        : fd (descriptor)
    {
    }
    ~ScopedDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    ScopedDescriptor (const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;

    int get() const noexcept { return fd; }
    int release() noexcept { return std::exchange (fd, -1); }

private:
    int fd;
};

struct AbstractAddress
{
    sockaddr_un address{};
    socklen_t length = 0;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*> (&address); }
};

AbstractAddress abstractAddress (const std::string& name)
{
    AbstractAddress result;
    result.address.sun_family = AF_UNIX;
    // The leading zero byte of sun_path puts the name in the abstract namespace; it has no terminator.
    const auto size = std::min (name.size(), sizeof (result.address.sun_path) - 1);
    std::memcpy (result.address.sun_path + 1, name.data(), size);
    result.length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + size);
    return result;
}

bool peerIsThisUser (int connection)
{
    ucred peer{};
    socklen_t size = sizeof (peer);
    return ::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

enum class Delivery
{
    told,
    heldByAnotherUser,
    noAnswer
};

Delivery tellRunningInstance (const AbstractAddress& address)
{
    const ScopedDescriptor connection (::socket (AF_UNIX, socketType, 0));

    if (connection.get() < 0)
        return Delivery::noAnswer;

    // Bounds connect() too, should the running instance's queue be full.
    const timeval timeout{replyTimeoutMs / 1000, 0};
    ::setsockopt (connection.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    if (::connect (connection.get(), address.get(), address.length) != 0)
        return Delivery::noAnswer;

    if (!peerIsThisUser (connection.get()))
        return Delivery::heldByAnotherUser;

    if (::send (connection.get(), launchMessage, launchLength, MSG_NOSIGNAL) !=
        static_cast<ssize_t> (launchLength))
        return Delivery::noAnswer;

    // The answer confirms delivery. An instance of this user that has taken the message but is slow
    // to answer is running all the same, so the launch is handed over either way.
    pollfd reply{connection.get(), POLLIN, 0};
    ::poll (&reply, 1, replyTimeoutMs);
    return Delivery::told;
}

} // namespace

std::string instanceNameForThisUser()
{
    auto name = "quenari-instance-" + std::to_string (::geteuid());

    if (const char* privateName = std::getenv ("QUENARI_INSTANCE_NAME");
        privateName != nullptr && *privateName != 0)
        name += "-" + std::string (privateName);

    return name;
}

InstanceClaim::InstanceClaim (const std::string& name)
{
    const auto address = abstractAddress (name);

    for (int attempt = 0; attempt < claimAttempts; ++attempt)
    {
        ScopedDescriptor candidate (::socket (AF_UNIX, socketType, 0));

        if (candidate.get() < 0)
            return;

        if (::bind (candidate.get(), address.get(), address.length) == 0)
        {
            if (::listen (candidate.get(), 8) == 0)
            {
                listeningSocket = candidate.release();
                result = Outcome::first;
            }

            return;
        }

        if (errno != EADDRINUSE)
            return;

        switch (tellRunningInstance (address))
        {
            case Delivery::told:
                result = Outcome::handedOver;
                return;
            case Delivery::heldByAnotherUser:
                return;
            case Delivery::noAnswer:
                // The holder is on its way out; the kernel frees the name as it goes.
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                break;
        }
    }
}

InstanceClaim::~InstanceClaim()
{
    if (listeningSocket >= 0)
        ::close (listeningSocket);
}

InstanceListener::InstanceListener (const InstanceClaim& claim, std::function<void()> callback)
    : listeningSocket (claim.socket())
    , onAnotherLaunch (std::move (callback))
{
    int wake[2];

    if (listeningSocket < 0 || ::pipe2 (wake, O_CLOEXEC) != 0)
        return;

    wakeRead = wake[0];
    wakeWrite = wake[1];
    thread = std::thread ([this] { run(); });
}

InstanceListener::~InstanceListener()
{
    // Closing the write end wakes the thread's poll with a hang-up on the read end.
    if (wakeWrite >= 0)
        ::close (wakeWrite);

    if (thread.joinable())
        thread.join();

    if (wakeRead >= 0)
        ::close (wakeRead);
}

void InstanceListener::run()
{
    for (;;)
    {
        pollfd ready[] = {{listeningSocket, POLLIN, 0}, {wakeRead, POLLIN, 0}};

        if (::poll (ready, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }

        if (ready[1].revents != 0 || (ready[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;

        const ScopedDescriptor connection (::accept4 (listeningSocket, nullptr, nullptr, SOCK_CLOEXEC));

        if (connection.get() >= 0 && peerIsThisUser (connection.get()) &&
            receivesLaunchMessage (connection.get()))
        {
            ::send (connection.get(), acknowledgement, sizeof (acknowledgement) - 1, MSG_NOSIGNAL);
            onAnotherLaunch();
        }
    }
}

bool InstanceListener::receivesLaunchMessage (int connection) const
{
    pollfd ready[] = {{connection, POLLIN, 0}, {wakeRead, POLLIN, 0}};

    if (::poll (ready, 2, messageTimeoutMs) <= 0 || ready[1].revents != 0 || (ready[0].revents & POLLIN) == 0)
        return false;

    char received[64];
    const auto size = ::recv (connection, received, sizeof (received), MSG_DONTWAIT);
    return size == static_cast<ssize_t> (launchLength) &&
           std::memcmp (received, launchMessage, launchLength) == 0;
}
