// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SoundServerRate.h"

#include "audio/PipeWireRate.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <memory>
#include <string>

namespace
{

// Asks PulseAudio for the rate of its default sink, then falls back to PipeWire if that gave
// neither a rate nor a timeout. The PulseAudio side drives its own main loop on the calling
// thread: each turn checks the connection, starts whichever query has its input ready, and
// dispatches. The callbacks run inside that dispatch and write to a local Answers, which the loop
// tests to know when to end. The deleters release the library's objects on every return path.
struct MainLoopDeleter
{
    void operator() (pa_mainloop* loop) const { pa_mainloop_free (loop); }
};

struct ContextDeleter
{
    void operator() (pa_context* context) const
    {
        pa_context_disconnect (context);
        pa_context_unref (context);
    }
};

struct OperationDeleter
{
    void operator() (pa_operation* operation) const { pa_operation_unref (operation); }
};

using Operation = std::unique_ptr<pa_operation, OperationDeleter>;

/** What the server's callbacks leave for the loop that waits for them. */
struct Answers
{
    std::optional<std::string> defaultSink;
    std::optional<double> rate;
    bool failed = false;
};

void takeServerInfo (pa_context*, const pa_server_info* info, void* userData)
{
    auto& answers = *static_cast<Answers*> (userData);
    if (info != nullptr && info->default_sink_name != nullptr)
        answers.defaultSink = info->default_sink_name;
    else
        answers.failed = true;
}

void takeSinkInfo (pa_context*, const pa_sink_info* info, int endOfList, void* userData)
{
    auto& answers = *static_cast<Answers*> (userData);
    // The library calls this once for the sink, then again with a null info and endOfList set.
    // That closing call is a failure only if no rate came before it.
    if (info != nullptr)
        answers.rate = static_cast<double> (info->sample_spec.rate);
    else if (endOfList != 0 && !answers.rate)
        answers.failed = true;
}

SoundServerAnswer askPulseAudio (int timeoutMs)
{
    const std::unique_ptr<pa_mainloop, MainLoopDeleter> loop (pa_mainloop_new());
    if (loop == nullptr)
        return {};

    // Declared after the loop so that it is destroyed before it, since the context works through
    // the loop's API.
    const std::unique_ptr<pa_context, ContextDeleter> context (
        pa_context_new (pa_mainloop_get_api (loop.get()), "Quenari"));
    if (context == nullptr ||
        pa_context_connect (context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return {};

    Answers answers;
    Operation serverInfo;
    Operation sinkInfo;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (!answers.rate && !answers.failed)
    {
        const auto state = pa_context_get_state (context.get());
        if (!PA_CONTEXT_IS_GOOD (state))
            return {};

        // The null test sends the query once, though the loop passes here on many turns.
        if (state == PA_CONTEXT_READY && serverInfo == nullptr)
            serverInfo.reset (pa_context_get_server_info (context.get(), takeServerInfo, &answers));

        if (answers.defaultSink && sinkInfo == nullptr)
            sinkInfo.reset (pa_context_get_sink_info_by_name (context.get(), answers.defaultSink->c_str(),
                                                              takeSinkInfo, &answers));

        const auto left = std::chrono::duration_cast<std::chrono::microseconds> (
            deadline - std::chrono::steady_clock::now());
        // Silence counts even while still connecting, and it keeps askSoundServer from going on to
        // PipeWire.
        if (left.count() <= 0)
            return {std::nullopt, true};
        // The poll timeout is in microseconds: with 500 ms allowed, the first turn may sleep for
        // nearly 500000.
        if (pa_mainloop_prepare (loop.get(), static_cast<int> (left.count())) < 0 ||
            pa_mainloop_poll (loop.get()) < 0 || pa_mainloop_dispatch (loop.get()) < 0)
            return {};
    }

    return {answers.rate, false};
}

} // namespace

SoundServerAnswer askSoundServer (int timeoutMs)
{
    if (auto pulse = askPulseAudio (timeoutMs); pulse.rate || pulse.silent)
        return pulse;

    return askPipeWire (timeoutMs);
}
