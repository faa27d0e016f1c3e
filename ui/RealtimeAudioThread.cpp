/*
 * Writes silence to the device's outputs and, in the first block after a device start, moves the
 * calling thread to round-robin real-time scheduling. The start notification only sets a flag; the
 * callback does the work, because both the thread id and the scheduling call refer to the thread
 * that runs them.
 */
#include "ui/RealtimeAudioThread.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

void askForRealtimeScheduling()
{
    rlimit limit{};
    const auto limited = getrlimit (RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    // A limit of 5 asks for priority 5; with no limit, or one that can't be read, the wanted
    // priority stands.
    const auto allowed = limited ? static_cast<int> (limit.rlim_cur) : RealtimeAudioThread::wantedPriority;
    // With a limit of zero the call is still worth making: the right to raise priorities overrides it.
    const sched_param parameters{std::max (sched_get_priority_min (SCHED_RR),
                                           std::min (RealtimeAudioThread::wantedPriority, allowed))};
    pthread_setschedparam (pthread_self(), SCHED_RR, &parameters);
}

} // namespace

void RealtimeAudioThread::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                            int numOutputs, int numSamples,
                                                            const juce::AudioIODeviceCallbackContext&)
{
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);

    // Reading and clearing in one step makes the request run once per start.
    if (raisePending.exchange (false))
    {
        threadId.store (static_cast<int> (syscall (SYS_gettid)));
        askForRealtimeScheduling();
    }
}
