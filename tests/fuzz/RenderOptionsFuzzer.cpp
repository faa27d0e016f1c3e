// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds quenari-render's argument parser arbitrary command lines: the input is split at every NUL
// byte into arguments, as the program's argv would be. The parser must never crash, must either
// accept with no error or refuse with one, and whatever it accepts must lie within the ranges that
// --help documents, in a combination the renderer can carry out.

#include "Invariant.h"
#include "RenderOptions.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// A leap year's length, 31622400 seconds, so that a full year of either kind is within the limit.
constexpr double oneYear = 366.0 * 24.0 * 3600.0;

// Splits the input so that n NUL bytes always give n + 1 arguments: "a", NUL, NUL, "b" becomes
// "a", "" and "b". Empty arguments are kept, since a real command line can hold them as well.
std::vector<std::string> argumentsOf (const std::uint8_t* data, std::size_t size)
{
    // Starting with one empty argument keeps back() valid from the first byte on. Empty input
    // therefore gives a single empty argument, not an empty list.
    std::vector<std::string> arguments (1);
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back (static_cast<char> (data[i]));
    }
    return arguments;
}

bool isAmount (float value)
{
    return std::isfinite (value) && value >= 0.0f && value <= 1.0f;
}

// Checks the single values first, then how they combine. The first group must hold even when only
// help or the version was asked for.
void checkAccepted (const RenderOptions& options)
{
    require (options.sound >= 0 && options.sound <= 2, "--sound is 0, 1 or 2");
    require (options.minutes >= 0 && options.minutes <= 100000, "--minutes within 0..100000");
    require (!options.seconds ||
                 (std::isfinite (*options.seconds) && *options.seconds > 0.0 && *options.seconds <= oneYear),
             "--seconds above 0, up to one year");
    // Unlike --seconds, zero is allowed here.
    require (!options.stopAt ||
                 (std::isfinite (*options.stopAt) && *options.stopAt >= 0.0 && *options.stopAt <= oneYear),
             "--stop-at from 0 up to one year");
    require (isAmount (options.volume), "--volume within 0..1");
    require (isAmount (options.reverb), "--reverb within 0..1");
    require (isAmount (options.delay), "--delay within 0..1");
    require (std::isfinite (options.sampleRate) && options.sampleRate >= 1000.0 &&
                 options.sampleRate <= 768000.0,
             "--rate within 1000..768000");
    require (options.blockSize >= 1 && options.blockSize <= (1 << 20), "--block within 1..1048576");

    // Neither of these renders anything, so the rules on outputs and formats below do not apply.
    if (options.showHelp || options.showVersion)
        return;

    require (!options.eventsPath.empty() || !options.outputPath.empty(), "something to write");
    require (!options.outputPath.empty() || options.seconds.has_value(), "--events alone has --seconds");
    // With minutes at 0 the session has no end of its own, so a length or a stop time has to bound
    // the file.
    require (options.outputPath.empty() || options.minutes != 0 || options.seconds || options.stopAt,
             "a WAV render ends by itself");
    require (options.eventsPath != "-" || options.outputPath != "-", "at most one stream on standard output");

    // The widths WAV and FLAC share; WAV alone adds 32.
    const bool pcmWidth = options.bits == 16 || options.bits == 24;
    require (options.format != AudioFormat::wav || pcmWidth || options.bits == 32,
             "WAV is 16, 24 or 32 bits");
    require (options.format != AudioFormat::flac || pcmWidth, "FLAC is 16 or 24 bits");
    // A NaN fails this as well, since every comparison with it is false.
    require (options.quality >= 0.0 && options.quality <= 10.0, "--quality within 0..10");
    require (options.format != AudioFormat::opus || options.sampleRate == 48000.0, "Opus at 48 kHz only");
    require (!options.loudness || (std::isfinite (*options.loudness) && *options.loudness >= -70.0 &&
                                   *options.loudness <= -5.0),
             "--loudness within -70..-5");
}

} // namespace

// A fault is reported by the abort in require, never by the return value, which stays 0 for
// accepted and refused input alike.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto parsed = parseRenderOptions (argumentsOf (data, size));

    // Equality rules out both bad outcomes at once: options that come with an error, and a refusal
    // that gives no reason.
    require (parsed.options.has_value() == parsed.error.empty(), "either options or an error, never both");
    if (parsed.options)
        checkAccepted (*parsed.options);
    return 0;
}
