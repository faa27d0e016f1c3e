// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PipeWireRate.h"

#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

// PipeWire's client API is macros built on GNU statement expressions, which -Wpedantic flags where they
// are expanded, in this file.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#endif

namespace
{

struct LoopDeleter
{
    void operator() (pw_loop* loop) const { pw_loop_destroy (loop); }
};

struct ContextDeleter
{
    void operator() (pw_context* context) const { pw_context_destroy (context); }
};

struct CoreDeleter
{
    void operator() (pw_core* core) const { pw_core_disconnect (core); }
};

/** What the server's events leave for the loop that waits for them. */
struct Answers
{
    std::optional<double> rate;
    bool failed = false;
};

void takeCoreInfo (void* userData, const pw_core_info* info)
{
    auto& answers = *static_cast<Answers*> (userData);
    const char* rate = info->props != nullptr ? spa_dict_lookup (info->props, "default.clock.rate") : nullptr;
    if (rate != nullptr && std::atof (rate) > 0.0)
        answers.rate = std::atof (rate);
    else
        answers.failed = true;
}

void takeCoreError (void* userData, uint32_t id, int /*seq*/, int /*result*/, const char* /*message*/)
{
    if (id == PW_ID_CORE)
        static_cast<Answers*> (userData)->failed = true;
}

} // namespace

SoundServerAnswer askPipeWire (int timeoutMs)
{
    pw_init (nullptr, nullptr);
    // The library's warnings (no configuration, no real-time scheduling for its own thread) concern
    // nothing this short question needs.
    pw_log_set_level (SPA_LOG_LEVEL_ERROR);

    const std::unique_ptr<pw_loop, LoopDeleter> loop (pw_loop_new (nullptr));
    if (loop == nullptr)
        return {};

    // No configuration file: the client's usual one loads modules that ask for real-time scheduling
    // over D-Bus, which may not answer; the native protocol is all a question needs.
    const std::unique_ptr<pw_context, ContextDeleter> context (
        pw_context_new (loop.get(), pw_properties_new (PW_KEY_CONFIG_NAME, "null", nullptr), 0));
    if (context == nullptr || pw_context_load_module (context.get(), "libpipewire-module-protocol-native",
                                                      nullptr, nullptr) == nullptr)
        return {};

    const std::unique_ptr<pw_core, CoreDeleter> core (pw_context_connect (context.get(), nullptr, 0));
    if (core == nullptr)
        return {};

    Answers answers;
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.info = takeCoreInfo;
    events.error = takeCoreError;
    spa_hook listener{};
    pw_core_add_listener (core.get(), &listener, &events, &answers);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    bool timedOut = false;
    pw_loop_enter (loop.get());
    while (!answers.rate && !answers.failed)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        if (const auto result = pw_loop_iterate (loop.get(), static_cast<int> (left.count()));
            result < 0 && result != -EINTR)
            break;
    }
    pw_loop_leave (loop.get());
    spa_hook_remove (&listener);

    return {answers.rate, timedOut};
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
