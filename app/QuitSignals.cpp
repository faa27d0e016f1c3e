// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr std::array<int, 3> quitSignals{SIGTERM, SIGHUP, SIGINT};

// Read by the signal handler, so a plain global: a handler may touch nothing else.
volatile std::sig_atomic_t handlerWakeWrite = -1;
// Filled and read back by the same index as quitSignals. Being global, like the descriptor above,
// it serves one QuitSignals object at a time.
std::array<struct sigaction, quitSignals.size()> previousActions{};

extern "C" void wakeTheMessageLoop (int)
{
    // The signal may land between a failed call and its check of errno, which write could
    // overwrite.
    const int savedErrno = errno;
    const char byte = 1;
    // The pipe does not block; a full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const auto written = ::write (handlerWakeWrite, &byte, 1);
    errno = savedErrno;
}

} // namespace

// The handlers go in last, when the pipe and its reader are ready. Without a pipe the signals keep
// their earlier actions.
QuitSignals::QuitSignals (std::function<void()> onQuit)
    : onQuitRequested (std::move (onQuit))
{
    int ends[2];
    if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;

    wakeRead = ends[0];
    wakeWrite = ends[1];
    handlerWakeWrite = wakeWrite;

    juce::LinuxEventLoop::registerFdCallback (wakeRead,
                                              [this] (int fd)
                                              {
                                                  char bytes[64];
                                                  // Emptied first, or the loop would find the
                                                  // descriptor readable again. Three signals caught
                                                  // before this runs leave three bytes and lead to one
                                                  // quit request.
                                                  while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }
                                                  onQuitRequested();
                                              });

    struct sigaction action = {};
    action.sa_handler = wakeTheMessageLoop;
    sigemptyset (&action.sa_mask);
    // Lets an interrupted read or similar call resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;

    for (std::size_t i = 0; i < quitSignals.size(); ++i)
        ::sigaction (quitSignals[i], &action, &previousActions[i]);
}

QuitSignals::~QuitSignals()
{
    if (wakeRead < 0)
        return;

    // The earlier actions return before the pipe closes, so that a late signal does not write to a
    // closed or reused descriptor.
    for (std::size_t i = 0; i < quitSignals.size(); ++i)
        ::sigaction (quitSignals[i], &previousActions[i], nullptr);

    handlerWakeWrite = -1;
    juce::LinuxEventLoop::unregisterFdCallback (wakeRead);
    ::close (wakeRead);
    ::close (wakeWrite);
}
