// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "posix/ScopedDescriptor.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace
{

// Records, not a byte stream: one recv sees exactly what the other side sent, no more.
constexpr int socketType = SOCK_SEQPACKET | SOCK_CLOEXEC;
constexpr char launchMessage[] = "quenari: launched again";
constexpr std::size_t launchLength = sizeof (launchMessage) - 1;
constexpr char acknowledgement[] = "ok";
constexpr std::size_t acknowledgementLength = sizeof (acknowledgement) - 1;
constexpr int replyTimeoutMs = 3000;
constexpr int messageTimeoutMs = 1000;
// How long a launch waits for an instance of ours that holds the name and does not take the launch
// (one that is quitting, or stopped) before it runs on its own.
constexpr auto claimPatience = std::chrono::seconds (10);
constexpr auto retryPause = std::chrono::milliseconds (50);

using posix::ScopedDescriptor;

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

/** The user that made the socket bound to the name, asked of the kernel without connecting, so
    that a holder that never accepts cannot make us wait; nothing when the kernel cannot tell. */
std::optional<uid_t> listenerOwner (const AbstractAddress& address)
{
    const ScopedDescriptor diagnostics (::socket (AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));

    if (diagnostics.get() < 0)
        return std::nullopt;

    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } query{};
    query.header.nlmsg_len = sizeof (query);
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    // Every state: a name bound and never listened on holds it just as well.
    query.request.udiag_states = ~0u;
    query.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;

    if (::sendto (diagnostics.get(), &query, sizeof (query), 0, reinterpret_cast<const sockaddr*> (&kernel),
                  sizeof (kernel)) != static_cast<ssize_t> (sizeof (query)))
        return std::nullopt;

    // The name as the kernel reports it: the abstract namespace's zero byte, then the name.
    const auto* wanted = address.address.sun_path;
    const auto wantedLength = static_cast<std::size_t> (address.length) - offsetof (sockaddr_un, sun_path);
    alignas (nlmsghdr) char buffer[16384];

    for (;;)
    {
        pollfd ready{diagnostics.get(), POLLIN, 0};
        if (::poll (&ready, 1, messageTimeoutMs) <= 0)
            return std::nullopt;

        const auto received = ::recv (diagnostics.get(), buffer, sizeof (buffer), 0);
        if (received <= 0)
            return std::nullopt;

        // Parsed by hand: the kernel's macros mix signed and unsigned lengths.
        const auto total = static_cast<std::size_t> (received);
        const auto aligned = [] (std::size_t length) { return (length + 3) & ~std::size_t (3); };
        const auto headerLength = aligned (sizeof (nlmsghdr));

        for (std::size_t at = 0; at + sizeof (nlmsghdr) <= total;)
        {
            nlmsghdr header{};
            std::memcpy (&header, buffer + at, sizeof (header));

            if (header.nlmsg_len < headerLength || at + header.nlmsg_len > total ||
                header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR)
                return std::nullopt;

            bool named = false;
            std::optional<uid_t> owner;
            const auto end = at + header.nlmsg_len;

            for (auto attribute = at + headerLength + aligned (sizeof (unix_diag_msg)); attribute + 4 <= end;)
            {
                std::uint16_t length = 0, type = 0;
                std::memcpy (&length, buffer + attribute, sizeof (length));
                std::memcpy (&type, buffer + attribute + 2, sizeof (type));
                if (length < 4 || attribute + length > end)
                    break;

                const auto* payload = buffer + attribute + 4;
                const std::size_t payloadLength = length - 4u;

                if (type == UNIX_DIAG_NAME)
                    named = payloadLength == wantedLength && std::memcmp (payload, wanted, wantedLength) == 0;
                else if (type == UNIX_DIAG_UID && payloadLength >= sizeof (std::uint32_t))
                {
                    std::uint32_t uid = 0;
                    std::memcpy (&uid, payload, sizeof (uid));
                    owner = static_cast<uid_t> (uid);
                }

                attribute += aligned (length);
            }

            if (named)
                return owner;

            at += aligned (header.nlmsg_len);
        }
    }
}

enum class Delivery
{
    told,
    heldByAnotherUser,
    noAnswer
};

Delivery tellRunningInstance (const AbstractAddress& address)
{
    if (const auto owner = listenerOwner (address); owner && *owner != ::geteuid())
        return Delivery::heldByAnotherUser;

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

    // Only the answer says that the launch was taken: a holder that hangs up (it was killed, or is
    // quitting) or stays silent (it is stopped) has not brought its window forward.
    pollfd reply{connection.get(), POLLIN, 0};
    char answer[8];

    if (::poll (&reply, 1, replyTimeoutMs) != 1 ||
        ::recv (connection.get(), answer, sizeof (answer), MSG_DONTWAIT) !=
            static_cast<ssize_t> (acknowledgementLength) ||
        std::memcmp (answer, acknowledgement, acknowledgementLength) != 0)
        return Delivery::noAnswer;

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

    const auto giveUp = std::chrono::steady_clock::now() + claimPatience;

    for (;;)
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
                // The holder is on its way out, and the kernel frees the name as it goes; or it is
                // stuck, and this launch runs on its own once its patience is out.
                if (std::chrono::steady_clock::now() >= giveUp)
                    return;
                std::this_thread::sleep_for (retryPause);
                break;
        }
    }
}

InstanceClaim::~InstanceClaim()
{
    if (listeningSocket >= 0)
        ::close (listeningSocket);
}

PendingLaunch::PendingLaunch (int socket) noexcept
    : connection (socket)
{
}

PendingLaunch::PendingLaunch (PendingLaunch&& other) noexcept
    : connection (std::exchange (other.connection, -1))
{
}

PendingLaunch::~PendingLaunch()
{
    if (connection >= 0)
        ::close (connection);
}

void PendingLaunch::acknowledge()
{
    if (connection >= 0)
        ::send (connection, acknowledgement, acknowledgementLength, MSG_NOSIGNAL | MSG_DONTWAIT);
}

InstanceListener::InstanceListener (const InstanceClaim& claim, std::function<void (PendingLaunch)> callback)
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

        ScopedDescriptor connection (::accept4 (listeningSocket, nullptr, nullptr, SOCK_CLOEXEC));

        if (connection.get() >= 0 && peerIsThisUser (connection.get()) &&
            receivesLaunchMessage (connection.get()))
            onAnotherLaunch (PendingLaunch (connection.release()));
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
