// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnotherUser.h"
#include "HoldingChild.h"
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

/** A name no other test run uses: the process id and the clock tell runs apart. */
std::string uniqueName (const char* what)
{
    // The clock also tells names within one run apart, as a test that loops calls this once a
    // round with the same word. The finished name must fit sun_path behind a leading zero byte,
    // since the raw sockets below copy it there without a length check.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::string ("quenari-test-") + what + "-" + std::to_string (::getpid()) + "-" +
           std::to_string (ticks);
}

/** Whether condition holds within ten seconds, asked every 10 ms. */
bool becomesTrue (const std::function<bool()>& condition)
{
    // 1000 rounds of 10 ms make the ten seconds. The condition is asked before the first sleep, so
    // one that already holds costs no wait.
    for (int i = 0; i < 1000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

/** Counts the launches a listener hands over, and takes them. */
struct LaunchCounter
{
    // Atomic because the test thread polls it while the listener's callback counts. The callback
    // keeps a pointer to this object, so a counter has to be declared before the listener that
    // uses it and so be destroyed after it.
    std::atomic<int> launches{0};
    std::function<void (PendingLaunch)> callback()
    {
        return [this] (PendingLaunch launch)
        {
            // Counted before it is acknowledged, so a caller that has its answer can rely on the
            // launch being in the count.
            ++launches;
            launch.acknowledge();
        };
    }

    bool waitFor (int expected) const
    {
        // Waits for at least the expected number, then asks for exactly that number: with 1
        // expected and 2 counted the wait ends at once and the result is false. The count runs
        // from construction, so a second launch is awaited with 2, not 1.
        becomesTrue ([&] { return launches.load() >= expected; });
        return launches.load() == expected;
    }
};

/** A child's set-up that runs an instance under the name, as the app does, and reports 'y' once it
    holds the name. */
auto runningInstance (const std::string& name)
{
    // The name is captured by value, so the returned set-up does not depend on the caller's
    // string.
    return [name] (auto report, auto holdOn)
    {
        const InstanceClaim claim (name);
        // The listener is set up before the report, so a test that has read 'y' knows that callers
        // are listened for. Its callback drops each launch without acknowledging it.
        const InstanceListener listener (claim, [] (PendingLaunch) {});
        report (claim.outcome() == InstanceClaim::Outcome::first ? 'y' : 'n');
        // The claim and the listener are locals, so the name is held until holdOn returns or the
        // process ends.
        holdOn();
    };
}

/** A raw client of the instance socket: connects, sends bytes, and tells whether an answer came. */
struct RawClient
{
    // A SOCK_SEQPACKET socket keeps message boundaries, so what one send passes arrives as one
    // message and can be compared whole.
    int fd = ::socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);

    explicit RawClient (const std::string& name)
    {
        sockaddr_un address{};
        // The value-initialised address leaves sun_path[0] at zero, and the name goes in from
        // index 1. On Linux that makes it an abstract name: no file is created, and the kernel
        // frees the name when the socket is closed.
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path + 1, name.data(), name.size());
        // Every byte counted here belongs to an abstract name, padding zeros included, so the
        // length must end with the last character. On Linux sun_path starts at offset 2, so a name
        // of 5 characters gives 2 + 1 + 5 = 8.
        const auto length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + name.size());
        connected = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), length) == 0;
    }

    ~RawClient() { ::close (fd); }

    // MSG_NOSIGNAL turns a send to a peer that has hung up into an error instead of a SIGPIPE,
    // which would end the test process.
    void send (const std::string& bytes) const { ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // A hang-up also makes poll return 1, but recv then yields 0 bytes, or an error, and so it
    // counts as no answer. Only at least one received byte within the timeout gives true.
    bool answered (int timeoutMs) const
    {
        pollfd ready{fd, POLLIN, 0};
        char answer[16];
        return ::poll (&ready, 1, timeoutMs) == 1 && ::recv (fd, answer, sizeof (answer), MSG_DONTWAIT) > 0;
    }

    bool connected = false;
};

TEST (SingleInstance, theFirstLaunchHoldsTheNameAndASecondOneIsHandedOverToIt)
{
    const auto name = uniqueName ("handover");
    LaunchCounter counter;

    const InstanceClaim first (name);
    ASSERT_EQ (first.outcome(), InstanceClaim::Outcome::first);
    const InstanceListener listener (first, counter.callback());

    const InstanceClaim second (name);
    EXPECT_EQ (second.outcome(), InstanceClaim::Outcome::handedOver);
    EXPECT_TRUE (counter.waitFor (1));

    // A third launch shows that the listener goes on serving after its first caller, and that the
    // second claim did not take the name over.
    const InstanceClaim third (name);
    EXPECT_EQ (third.outcome(), InstanceClaim::Outcome::handedOver);
    EXPECT_TRUE (counter.waitFor (2));
}

TEST (SingleInstance, theNameIsFreeAgainOnceTheHolderHasGone)
{
    const auto name = uniqueName ("freed");
    {
        const InstanceClaim first (name);
        ASSERT_EQ (first.outcome(), InstanceClaim::Outcome::first);
    }
    const InstanceClaim next (name);
    EXPECT_EQ (next.outcome(), InstanceClaim::Outcome::first);
}

TEST (SingleInstance, theNameIsFreeAgainAfterTheHolderIsKilled)
{
    const auto name = uniqueName ("killed");
    HoldingChild holder (HoldingChild::Account::thisOne, runningInstance (name));
    EXPECT_EQ (holder.reported(), 'y');
    // The child gets no chance to run its destructors here, so the name has to come free through
    // the kernel closing the dead process's socket.
    holder.kill();

    const InstanceClaim next (name);
    EXPECT_EQ (next.outcome(), InstanceClaim::Outcome::first);
}

TEST (SingleInstance, anythingButTheLaunchMessageIsIgnored)
{
    const auto name = uniqueName ("ignored");
    LaunchCounter counter;
    const InstanceClaim first (name);
    ASSERT_EQ (first.outcome(), InstanceClaim::Outcome::first);
    const InstanceListener listener (first, counter.callback());

    // The accepted message is the 23 characters sent at the end of this test. These are a
    // different text, one with a tail, one of 22 characters and one of 24 with a zero byte at the
    // end. The last needs its explicit length, as a string built from a plain literal stops at the
    // first zero.
    const std::string wrongMessages[] = {"hello", "quenari: launched again and more",
                                         "quenari: launched agai",
                                         std::string ("quenari: launched again\0", 24)};

    for (const auto& message : wrongMessages)
    {
        SCOPED_TRACE (message);
        const RawClient client (name);
        ASSERT_TRUE (client.connected);
        client.send (message);
        EXPECT_FALSE (client.answered (300));
    }

    {
        const RawClient silent (name);
        ASSERT_TRUE (silent.connected);
        EXPECT_FALSE (silent.answered (1200)) << "a caller that says nothing gets nothing";
    }

    EXPECT_EQ (counter.launches.load(), 0);

    // The same listener must still take a proper launch; otherwise the silence above could just as
    // well come from one that had stopped serving.
    const RawClient proper (name);
    proper.send ("quenari: launched again");
    EXPECT_TRUE (proper.answered (10000));
    EXPECT_TRUE (counter.waitFor (1));
}

TEST (SingleInstance, stoppingTheListenerDoesNotWaitForASilentCaller)
{
    const auto name = uniqueName ("stop");
    const InstanceClaim first (name);
    ASSERT_EQ (first.outcome(), InstanceClaim::Outcome::first);

    // Held by pointer so that the test can destroy it at a chosen moment, while the silent caller
    // is still connected.
    auto listener = std::make_unique<InstanceListener> (first, [] (PendingLaunch) {});
    const RawClient silent (name);
    ASSERT_TRUE (silent.connected);
    // Gives the listener time to take the caller on, so that the stop meets a conversation already
    // begun.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    // Destroyed on another thread so that the wait for it can be bounded. The future's destructor
    // still joins that thread, so the reference to listener stays valid even when the expectation
    // fails.
    auto stopped = std::async (std::launch::async, [&] { listener.reset(); });
    EXPECT_EQ (stopped.wait_for (std::chrono::milliseconds (500)), std::future_status::ready);
}

TEST (SingleInstance, privateInstanceNamesKeepInstancesApart)
{
    const auto* previous = std::getenv ("QUENARI_INSTANCE_NAME");
    // Copied before the first setenv, because changing the variable may invalidate the text getenv
    // pointed to.
    const std::string saved = previous != nullptr ? previous : "";

    ::setenv ("QUENARI_INSTANCE_NAME", "one", 1);
    const auto one = instanceNameForThisUser();
    ::setenv ("QUENARI_INSTANCE_NAME", "two", 1);
    const auto two = instanceNameForThisUser();
    ::unsetenv ("QUENARI_INSTANCE_NAME");
    const auto own = instanceNameForThisUser();

    // Only whether the pointer was null matters here; the text comes from the copy. If the
    // variable was not set at the start, the unsetenv above has already restored that state.
    if (previous != nullptr)
        ::setenv ("QUENARI_INSTANCE_NAME", saved.c_str(), 1);

    EXPECT_NE (one, two);
    EXPECT_NE (one, own);
    EXPECT_NE (own.find (std::to_string (::geteuid())), std::string::npos) << own;

    const InstanceClaim first (one);
    const InstanceClaim second (two);
    EXPECT_EQ (first.outcome(), InstanceClaim::Outcome::first);
    EXPECT_EQ (second.outcome(), InstanceClaim::Outcome::first);
}

/** How many sockets carry the name: the listening one, and one more for each connection queued on it
    and not yet accepted. */
int socketsNamed (const std::string& name)
{
    std::ifstream table ("/proc/net/unix");
    std::string line;
    int count = 0;
    // The table shows an abstract name's leading zero byte as '@'. Matching "@" + name at the end
    // of the line keeps out longer names that merely end alike. The size test comes first because
    // the subtraction would otherwise wrap on a short line and compare would throw.
    while (std::getline (table, line))
        if (line.size() > name.size() + 1 &&
            line.compare (line.size() - name.size() - 1, std::string::npos, "@" + name) == 0)
            ++count;
    return count;
}

/** Holds a name the way a running instance's socket does, and answers each caller as told. */
struct RawHolder
{
    int fd = ::socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);

    /** Binds the name and, unless the queue is negative, listens with a queue of that length. */
    explicit RawHolder (const std::string& name, int queue = 8)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + name.size());
        // A negative queue skips listen: the name is then taken, yet connecting to it is refused.
        bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), length) == 0 &&
                (queue < 0 || ::listen (fd, queue) == 0);
    }

    ~RawHolder() { release(); }

    /** Takes one caller, reads what it says, answers with reply (nothing when empty) and hangs up. */
    void answerOneCaller (const std::string& reply) const
    {
        // Blocks until a caller connects, so the launch under test has to run on another thread.
        const int connection = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);
        char message[64];
        ::recv (connection, message, sizeof (message), 0);
        if (!reply.empty())
            ::send (connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close (connection);
    }

    /** Frees the name. */
    void release()
    {
        if (fd >= 0)
            ::close (fd);
        // Marks the descriptor as closed, so that the destructor after an explicit release does
        // not close a number that may by then belong to another file.
        fd = -1;
    }

    bool bound = false;
};

TEST (SingleInstance, theRunningInstanceAnswersOkOnlyForALaunchItTakes)
{
    for (const bool takes : {true, false})
    {
        SCOPED_TRACE (takes ? "taken" : "dropped, as by an instance that is quitting");
        const auto name = uniqueName ("answer");
        const InstanceClaim first (name);
        ASSERT_EQ (first.outcome(), InstanceClaim::Outcome::first);
        const InstanceListener listener (first,
                                         [takes] (PendingLaunch launch)
                                         {
                                             if (takes)
                                                 launch.acknowledge();
                                         });

        // A raw client instead of a second claim, so that the exact bytes of the answer can be
        // seen.
        const RawClient client (name);
        ASSERT_TRUE (client.connected);
        client.send ("quenari: launched again");

        pollfd ready{client.fd, POLLIN, 0};
        ASSERT_EQ (::poll (&ready, 1, 5000), 1) << "answered or hung up at once, never left waiting";
        char answer[16];
        const auto size = ::recv (client.fd, answer, sizeof (answer), MSG_DONTWAIT);
        // recv gives 0 on a hang-up and -1 on an error; both become the empty string. Without the
        // max, -1 would turn into a huge length.
        EXPECT_EQ (std::string (answer, static_cast<std::size_t> (std::max<ssize_t> (size, 0))),
                   takes ? "ok" : "");
    }
}

TEST (SingleInstance, aLaunchNotAnsweredOkStartsAnInstanceItselfOnceTheNameIsFree)
{
    // A holder that hangs up without a word is one already quitting; one that answers otherwise is
    // not one of ours.
    for (const std::string reply : {"", "no", "okay"})
    {
        SCOPED_TRACE ("answered \"" + reply + "\"");
        const auto name = uniqueName ("unanswered");
        RawHolder holder (name);
        ASSERT_TRUE (holder.bound);

        // The claim's constructor waits for the holder's answer, so it runs on its own thread
        // while this one plays the holder.
        auto launch = std::async (std::launch::async, [&] { return InstanceClaim (name).outcome(); });
        holder.answerOneCaller (reply);
        // The name is still bound when the reply goes out, so the launch may find it held once
        // more before this frees it. "okay" is among the replies because it begins with "ok" and
        // must still not pass for it.
        holder.release();

        EXPECT_EQ (launch.get(), InstanceClaim::Outcome::first);
    }
}

TEST (SingleInstance, aLaunchTalkingToAStoppedInstanceThatIsKilledStartsAnInstanceItself)
{
    const auto name = uniqueName ("stopped");
    HoldingChild holder (HoldingChild::Account::thisOne, runningInstance (name));
    ASSERT_EQ (holder.reported(), 'y');

    // The kernel still queues connections on a stopped process's listening socket, so the launch
    // can connect but gets no answer.
    holder.stop();
    auto launch = std::async (std::launch::async, [&] { return InstanceClaim (name).outcome(); });

    // Once the launch waits on the stopped instance, the instance dies, as when the user kills it.
    EXPECT_TRUE (becomesTrue ([&] { return socketsNamed (name) >= 2; }));
    // Two sockets with the name are the listening one and the launch's queued connection. Killing
    // the holder earlier could let the launch find a free name straight away, without ever having
    // waited on the stopped instance.
    holder.kill();

    EXPECT_EQ (launch.get(), InstanceClaim::Outcome::first);
}

TEST (SingleInstance, anotherUserIsNotAnsweredAndRunsOnItsOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";

    const auto name = uniqueName ("other-user");
    LaunchCounter counter;
    const InstanceClaim first (name);
    ASSERT_EQ (first.outcome(), InstanceClaim::Outcome::first);
    const InstanceListener listener (first, counter.callback());

    // The other user reaches the same name (only possible on purpose: real names carry the user id).
    const auto outcome = runAsAnotherUser (
        [&]
        {
            const RawClient client (name);
            client.send ("quenari: launched again");
            const bool answered = client.answered (1500);
            const InstanceClaim claim (name);
            // One number carries both results: an answered client adds 10, so the comparison below
            // fails for it whatever the claim's outcome. This needs the outcome values to lie less
            // than 10 apart.
            return (answered ? 10 : 0) + static_cast<int> (claim.outcome());
        });

    EXPECT_EQ (outcome, static_cast<int> (InstanceClaim::Outcome::alone));
    EXPECT_EQ (counter.launches.load(), 0);
}

TEST (SingleInstance, aNameHeldByAnotherUserIsNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";

    const auto name = uniqueName ("squatted");
    const HoldingChild squatter (HoldingChild::Account::unprivileged, runningInstance (name));
    EXPECT_EQ (squatter.reported(), 'y');

    const InstanceClaim claim (name);
    // The holder is a working instance that listens, so only its belonging to another user keeps
    // this from being a hand-over.
    EXPECT_EQ (claim.outcome(), InstanceClaim::Outcome::alone);
}

TEST (SingleInstance, anotherUsersFloodOfSilentCallersDoesNotSlowALaunch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";

    const auto name = uniqueName ("flood");
    LaunchCounter counter;
    const InstanceClaim first (name);
    ASSERT_EQ (first.outcome(), InstanceClaim::Outcome::first);
    const InstanceListener listener (first, counter.callback());

    const HoldingChild flooder (HoldingChild::Account::unprivileged,
                                [&] (auto report, auto holdOn)
                                {
                                    // The callers live until holdOn returns, which keeps their
                                    // connections open and silent while the launch is timed.
                                    std::vector<std::unique_ptr<RawClient>> callers;
                                    callers.reserve (64);
                                    for (int i = 0; i < 64; ++i)
                                        callers.push_back (std::make_unique<RawClient> (name));
                                    report ('y');
                                    holdOn();
                                });
    ASSERT_EQ (flooder.reported(), 'y');

    const auto start = std::chrono::steady_clock::now();
    const InstanceClaim launch (name);
    const auto waitedMs =
        std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start)
            .count();

    EXPECT_EQ (launch.outcome(), InstanceClaim::Outcome::handedOver);
    // Serving the 64 callers one after another would break this limit at little more than 31 ms
    // each (2000 / 64).
    EXPECT_LT (waitedMs, 2000);
    EXPECT_TRUE (counter.waitFor (1));
}

TEST (SingleInstance, aNameHeldByAnotherUserWhoNeverAnswersIsGivenUpAtOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";

    for (const bool listens : {true, false})
    {
        SCOPED_TRACE (listens ? "listening and never accepting" : "bound and never listening");
        const auto name = uniqueName ("never-accepts");
        const HoldingChild squatter (HoldingChild::Account::unprivileged,
                                     [&] (auto report, auto holdOn)
                                     {
                                         // One that listens with the smallest queue and fills it itself, so
                                         // that every later caller waits; one bound and never listening, so
                                         // that every caller is refused.
                                         const RawHolder holder (name, listens ? 0 : -1);
                                         // The temporary client closes at once, but its connection
                                         // stays in the queue until accepted, which this holder
                                         // does not do, so the queue remains full. Without
                                         // listening the connect is skipped, as it would be
                                         // refused and the report would be 'n'.
                                         const bool holding =
                                             holder.bound && (!listens || RawClient (name).connected);
                                         report (holding ? 'y' : 'n');
                                         holdOn();
                                     });
        EXPECT_EQ (squatter.reported(), 'y');

        // The clock starts after the child's report, so starting the child is not part of the
        // measured time.
        const auto start = std::chrono::steady_clock::now();
        const InstanceClaim claim (name);
        const auto waitedMs =
            std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start)
                .count();

        EXPECT_EQ (claim.outcome(), InstanceClaim::Outcome::alone);
        // Well inside one reply timeout: nothing was waited out.
        EXPECT_LT (waitedMs, 2000);
    }
}

} // namespace
