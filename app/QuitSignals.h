// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

/** Turns the signals that ask a desktop application to end (SIGTERM from a session manager, systemd or
    kill; SIGHUP when its terminal or session goes; SIGINT from Ctrl+C) into a call on the message
    thread, so that the application quits as its close button quits it: choices saved, audio stopped.

    The handler only writes one byte into a pipe, which is async-signal-safe; the message loop watches
    the pipe's other end and makes the call there. SIGINT is taken over from JUCE, whose own handler
    only sets a flag that its message loop may not look at for up to two seconds.

    One at a time, on Linux, made and destroyed on the message thread after the message manager.
*/
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequested);
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    std::function<void()> onQuitRequested;
    int wakeRead = -1;
    int wakeWrite = -1;
};
