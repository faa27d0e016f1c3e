// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desktop/BoundedThread.h"

class RealtimeAudioThread;

/** Asks RealtimeKit (rtkit), the system bus's broker of real-time scheduling, for every audio thread
    that was refused it directly, as sound applications on Linux do: a user's processes usually may not
    raise their own priority (RLIMIT_RTPRIO 0), and rtkit grants it to a thread within its own limits.
    Where rtkit refuses or is absent, the thread keeps its ordinary scheduling and one line says so.

    The requests are made on a thread of its own, with the audio thread's kernel id, so that neither the
    audio thread nor the window ever waits for the bus. The destructor waits a moment for a request
    under way, and leaves one that the bus does not answer by then to end on its own.
*/
class RealtimeKit
{
public:
    /** Starts waiting for the refusals of audioThread, which must outlive this. */
    explicit RealtimeKit (RealtimeAudioThread& audioThread);
    ~RealtimeKit();

private:
    static void run (RealtimeAudioThread&, BoundedThread::Owner&);

    RealtimeAudioThread& audioThread;
    BoundedThread worker;

    RealtimeKit (const RealtimeKit&) = delete;
    RealtimeKit& operator= (const RealtimeKit&) = delete;
};
