// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/RealtimeAudioThread.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// The name libpulse gives the thread of a threaded main loop, which ALSA's PulseAudio plugin runs for
// each open device: every block passes through it on its way to the server.
const juce::String soundServerClientThreadName ("threaded-ml");

/** Asks for real-time scheduling for the thread with the kernel id, 0 for the calling thread; true
    when it was granted. */
bool raiseToRealtime (pid_t threadId)
{
    rlimit limit{};
    const auto limited = getrlimit (RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    const auto allowed = limited ? static_cast<int> (limit.rlim_cur) : RealtimeAudioThread::wantedPriority;
    // With a limit of zero the call is still worth making: the right to raise priorities overrides it.
    const sched_param parameters{std::max (sched_get_priority_min (SCHED_RR),
                                           std::min (RealtimeAudioThread::wantedPriority, allowed))};
    return sched_setscheduler (threadId, SCHED_RR, &parameters) == 0;
}

juce::Array<pid_t> soundServerClientThreads()
{
    juce::Array<pid_t> found;

    for (const auto& task :
         juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == soundServerClientThreadName)
            found.add (static_cast<pid_t> (task.getFileName().getIntValue()));

    return found;
}

} // namespace

RealtimeAudioThread::RealtimeAudioThread()
{
    sem_init (&refusals, 0, 0);
}

RealtimeAudioThread::~RealtimeAudioThread()
{
    sem_destroy (&refusals);
}

int RealtimeAudioThread::waitForRefusedThread()
{
    while (!waitStopped.load())
    {
        while (sem_wait (&refusals) != 0 && errno == EINTR)
        {
        }

        if (waitStopped.load())
            break;

        // A post whose refusal an earlier wake has already taken leaves nothing to hand over.
        for (auto& refused : refusedThreadIds)
            if (const auto threadId = refused.exchange (0); threadId != 0)
                return threadId;
    }

    return 0;
}

void RealtimeAudioThread::stopWaiting()
{
    waitStopped.store (true);
    sem_post (&refusals);
}

void RealtimeAudioThread::handOver (RefusedThread which, int threadId)
{
    refusedThreadIds[static_cast<std::size_t> (which)].store (threadId);
    sem_post (&refusals);
}

void RealtimeAudioThread::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    raisePending.store (true);

    for (const auto threadId : soundServerClientThreads())
        if (!raiseToRealtime (threadId))
            handOver (soundServerClientThread, static_cast<int> (threadId));
}

void RealtimeAudioThread::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                            int numOutputs, int numSamples,
                                                            const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    if (raisePending.exchange (false))
    {
        pthread_setname_np (pthread_self(), audioThreadName);
        const auto id = static_cast<int> (syscall (SYS_gettid));

        if (!raiseToRealtime (0))
            handOver (audioCallbackThread, id);
        // Made known only once its scheduling is settled, so that whoever sees the id sees the
        // thread as it will run.
        lastAudioThreadId.store (id);
    }
}
