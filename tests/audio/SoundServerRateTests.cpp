// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SoundServerRate.h"

#include "TemporaryHome.h"
#include "TestSinkRate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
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
        // Nothing here calls accept. Once listen succeeds the kernel completes connections into
        // the backlog, so a client's connect works and only its wait for a reply gets nowhere.
        socketFd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // At most the size less one is copied into the zeroed struct, so the path stays
        // terminated. It has to fit, or the socket is bound under a shortened name.
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        // The steps short-circuit, and a failure only leaves this false, so a test checks it
        // before relying on the server.
        listening = socketFd >= 0 &&
                    ::bind (socketFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0 &&
                    ::listen (socketFd, 4) == 0;
    }

    ~SilentServer()
    {
        if (socketFd >= 0)
            ::close (socketFd);
    }

    SilentServer (const SilentServer&) = delete;
    SilentServer& operator= (const SilentServer&) = delete;

    bool listening = false;

private:
    int socketFd = -1;
};

/** Sets an environment variable that tells a sound server's clients where it is, for the life of the
    object. */
class SoundServerAddress
{
public:
    SoundServerAddress (const char* variableName, const std::string& address)
        : variable (variableName)
    {
        // The old value is copied out because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* previous = std::getenv (variable))
            previousAddress = previous;
        ::setenv (variable, address.c_str(), 1);
    }

    ~SoundServerAddress()
    {
        // An empty optional means the variable was not set at all, which differs from set but
        // empty, so it is removed rather than blanked.
        if (previousAddress)
            ::setenv (variable, previousAddress->c_str(), 1);
        else
            ::unsetenv (variable);
    }

    SoundServerAddress (const SoundServerAddress&) = delete;
    SoundServerAddress& operator= (const SoundServerAddress&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* variable;
    std::optional<std::string> previousAddress;
};

} // namespace

TEST (SoundServerRate, withoutASoundServerThereIsNoRateAndNothingToWaitFor)
{
    const auto answer = askSoundServer();
    EXPECT_FALSE (answer.rate.has_value());
    EXPECT_FALSE (answer.silent);
}

TEST (SoundServerRate, aServerThatNeverAnswersIsGivenUpOn)
{
    const TemporaryHome home;
    const auto socketPath = home.preferencesFolder().getSiblingFile ("silent-server").getFullPathName();
    const SilentServer server (socketPath.toStdString());
    ASSERT_TRUE (server.listening);
    // Declared after the server, so the variable is restored before the socket closes.
    const SoundServerAddress address ("PULSE_SERVER", "unix:" + socketPath.toStdString());

    const auto answer = askSoundServer (200);
    EXPECT_FALSE (answer.rate.has_value());
    EXPECT_TRUE (answer.silent) << "a server that took the connection is worth asking again later";
}

TEST (SoundServerRate, aPipeWireThatNeverAnswersIsGivenUpOnToo)
{
    const TemporaryHome home;
    const auto folder = home.preferencesFolder().getSiblingFile ("pipewire-runtime");
    ASSERT_TRUE (folder.createDirectory());
    const SilentServer server (folder.getChildFile ("pipewire-0").getFullPathName().toStdString());
    ASSERT_TRUE (server.listening);
    // The variable names the folder, not the socket; pipewire-0 is the default socket name looked
    // for in it.
    const SoundServerAddress runtime ("PIPEWIRE_RUNTIME_DIR", folder.getFullPathName().toStdString());

    const auto answer = askSoundServer (200);
    EXPECT_FALSE (answer.rate.has_value());
    EXPECT_TRUE (answer.silent);
}

TEST (SoundServerRateWithDevice, isTheRateTheDefaultSinkMixesAt)
{
    ASSERT_GT (testSinkRate(), 0.0) << "the test's sound server says nothing of its rate";

    // An empty rate equals no number, so a missing answer fails here as well as a wrong one.
    EXPECT_EQ (askSoundServer().rate, testSinkRate());
}
