// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/RealtimeKit.h"

#include "desktop/BusConnect.h"
#include "desktop/SdBusCompat.h"

#include "audio/RealtimeAudioThread.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

const std::string service ("org.freedesktop.RealtimeKit1");
const std::string objectPath ("/org/freedesktop/RealtimeKit1");

// An rtkit, or a system bus, that does not answer within this long is taken as absent.
constexpr std::chrono::seconds callTimeout{2};

/** rtkit grants real-time scheduling only to a process whose threads cannot hog a core: one whose hard
    limit of CPU time without a blocking call, RLIMIT_RTTIME, is within rtkit's own. The audio thread
    blocks at every block, far within it. */
void limitRealtimeCpuTime (rlim_t mostMicroseconds)
{
    rlimit limit{};

    if (getrlimit (RLIMIT_RTTIME, &limit) != 0 || limit.rlim_max <= mostMicroseconds)
        return;

    limit.rlim_max = mostMicroseconds;
    limit.rlim_cur = std::min (limit.rlim_cur, mostMicroseconds);
    setrlimit (RLIMIT_RTTIME, &limit);
}

void askRealtimeKit (int threadId)
{
    const auto bus = connectWithin (Bus::system, callTimeout);
    bus->setMethodCallTimeout (callTimeout);
    const auto realtimeKit = sdbus_compat::createProxy (*bus, service, objectPath);

    const auto mostCpuTime =
        realtimeKit->getProperty ("RTTimeUSecMax").onInterface (service).get<std::int64_t>();
    const auto highestPriority =
        realtimeKit->getProperty ("MaxRealtimePriority").onInterface (service).get<std::int32_t>();
    limitRealtimeCpuTime (static_cast<rlim_t> (std::max<std::int64_t> (mostCpuTime, 0)));

    const auto priority = static_cast<std::uint32_t> (
        std::max (1, std::min (RealtimeAudioThread::wantedPriority, static_cast<int> (highestPriority))));
    realtimeKit->callMethod ("MakeThreadRealtimeWithPID")
        .onInterface (service)
        .withTimeout (callTimeout)
        .withArguments (static_cast<std::uint64_t> (getpid()), static_cast<std::uint64_t> (threadId),
                        priority)
        .storeResultsTo();
}

} // namespace

RealtimeKit::RealtimeKit (RealtimeAudioThread& thread)
    : audioThread (thread)
    , worker ([&thread] (BoundedThread::Owner& owner) { run (thread, owner); })
{
}

RealtimeKit::~RealtimeKit()
{
    audioThread.stopWaiting();
    worker.finishWithin (busWorkerPatienceAtQuit);
}

void RealtimeKit::run (RealtimeAudioThread& audioThread, BoundedThread::Owner& owner)
{
    bool toldOfRefusal = false;

    for (;;)
    {
        // The audio thread is the owner's; once the owner has gone, so may it have. The wait ends
        // as soon as the owner stops it.
        int threadId = 0;
        if (!owner.ifStillThere ([&] { threadId = audioThread.waitForRefusedThread(); }) || threadId == 0)
            return;

        try
        {
            askRealtimeKit (threadId);
        }
        catch (const sdbus::Error& error)
        {
            if (!toldOfRefusal)
            {
                std::cerr << "quenari: the audio thread runs at normal priority (rtkit: "
                          << error.getMessage() << ")\n";
                toldOfRefusal = true;
            }
        }
    }
}
