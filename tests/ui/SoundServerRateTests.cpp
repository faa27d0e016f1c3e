/*
 * Checks soundServerRate() with no server, with a server that never replies, and with a real one
 * whose rate is known. For the silent case the order matters: the temporary home provides a
 * folder, SilentServer listens on a socket there, and SoundServerAddress then points PULSE_SERVER
 * at it before the rate is asked for.
 */
#include "ui/SoundServerRate.h"

#include "TemporaryHome.h"
#include "TestSinkRate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

/** A unix socket that takes connections and never says a word, as a hung sound server would. */
class SilentServer
{
public:
    explicit SilentServer (const std::string& path)
    {
        socketFd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        // A failed step skips the rest and leaves listening false. The kernel completes
        // connections to a listening socket without accept(), so a client connects and then waits
        // for a reply that never comes.
        listening = socketFd >= 0 &&
                    ::bind (socketFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0 &&
                    ::listen (socketFd, 4) == 0;
    }

    ~SilentServer()
    {
        if (socketFd >= 0)
            ::close (socketFd);
    }

    // A copy would close the same descriptor a second time.
    SilentServer (const SilentServer&) = delete;
    SilentServer& operator= (const SilentServer&) = delete;

    bool listening = false;

private:
    int socketFd = -1;
};

/** Points the sound server's clients at another address for the life of the object. */
class SoundServerAddress
{
public:
    explicit SoundServerAddress (const std::string& address)
    {
        // Copied before setenv(), which may invalidate the pointer that getenv() returned.
        if (const char* previous = std::getenv ("PULSE_SERVER"))
            previousAddress = previous;
        ::setenv ("PULSE_SERVER", address.c_str(), 1);
    }

    ~SoundServerAddress() { ::setenv ("PULSE_SERVER", previousAddress.c_str(), 1); }

    SoundServerAddress (const SoundServerAddress&) = delete;
    SoundServerAddress& operator= (const SoundServerAddress&) = delete;

private:
    std::string previousAddress;
};

} // namespace

TEST (SoundServerRate, withoutASoundServerThereIsNoRate)
{
    EXPECT_FALSE (soundServerRate().has_value());
}

TEST (SoundServerRate, aServerThatNeverAnswersIsGivenUpOn)
{
    const TemporaryHome home;
    const auto socketPath = home.preferencesFolder().getSiblingFile ("silent-server").getFullPathName();
    const SilentServer server (socketPath.toStdString());
    // Without a listening socket the connection would be refused, and the test would pass without
    // any waiting.
    ASSERT_TRUE (server.listening);
    const SoundServerAddress address ("unix:" + socketPath.toStdString());

    EXPECT_FALSE (soundServerRate (200).has_value());
}

TEST (SoundServerRateWithDevice, isTheRateTheDefaultSinkMixesAt)
{
    ASSERT_GT (testSinkRate(), 0.0) << "the test's sound server says nothing of its rate";

    // An empty optional equals no number, so this also fails when no rate is found.
    EXPECT_EQ (soundServerRate(), testSinkRate());
}
