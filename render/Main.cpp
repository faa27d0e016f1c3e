// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"
#include "RenderOptions.h"
#include "SessionRender.h"
#include "SoundFile.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Runs one render from the command line: the arguments are parsed and checked, the destinations
// opened, the session rendered into them, and each file committed only once the whole render has
// succeeded. Every failure leaves through fail, with the usage status for what is wrong in the
// arguments and the failure status for what goes wrong in doing the work. An early return destroys
// the open OutputFile objects uncommitted. Progress, errors and the closing summary go to standard
// error, which leaves standard output free for audio or events.
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char* stateName (int state)
{
    switch (state)
    {
        case 1:
            return "running";
        case 2:
            return "finishing";
        case 3:
            return "complete";
        default:
            return "idle";
    }
}

/** A one-line bar on standard error, redrawn only when its text changes. */
class ProgressBar
{
public:
    void show (double fraction)
    {
        // Cut to a whole percent, so at most one redraw is made per percent however often progress
        // is reported.
        const int percent = static_cast<int> (fraction * 100.0);
        if (percent == shownPercent)
            return;
        shownPercent = percent;
        constexpr int width = 40;
        // Rounded down: 37 percent fills 14 of the 40 places, and only 100 percent fills them all.
        const int filled = percent * width / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string (static_cast<std::size_t> (filled), '#').c_str(),
                      std::string (static_cast<std::size_t> (width - filled), ' ').c_str(), percent);
        std::fflush (stderr);
    }

    void clear() const
    {
        // The bar is 47 characters long: two brackets, 40 places, a space, three digits and the
        // percent sign. 48 blanks cover it, and the last carriage return leaves the cursor at the
        // start of the line for the next message.
        if (shownPercent >= 0)
            std::fprintf (stderr, "\r%*s\r", 48, "");
    }

private:
    // No percentage equals -1, so the first call draws even at 0, and clear() prints nothing if no
    // bar was shown.
    int shownPercent = -1;
};

int fail (const std::string& message, int status)
{
    std::fprintf (stderr, "quenari-render: %s\n", message.c_str());
    return status;
}

std::string decibels (double value, const char* unit)
{
    // Silence has a level of minus infinity, which is spelled out here rather than left to printf.
    if (!std::isfinite (value))
        return std::string ("-inf ") + unit;
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f %s", value, unit);
    return text;
}

/** The summary's loudness part, with a leading separator; empty when no loudness target had the
    session measured. */
std::string loudnessReport (const RenderOptions& options, const RenderSummary& summary)
{
    if (!options.loudness)
        return {};
    std::string report = ", loudness " + decibels (summary.loudness, "LUFS");
    if (options.loudness)
    {
        char gain[160];
        std::snprintf (gain, sizeof (gain), " (measured %s, gain %+.2f dB%s)",
                       decibels (summary.loudnessBefore, "LUFS").c_str(), summary.gainDecibels,
                       summary.heldBackByPeak ? ", held back to keep the true peak at or below -1 dBTP" : "");
        report += gain;
    }
    return report + ", true peak " + decibels (summary.truePeak, "dBTP");
}

} // namespace

int main (int argc, char** argv)
{
    // Before anything is opened, so that no file can take the place of a closed standard stream.
    const bool standardOutputWasClosed = reopenClosedStandardDescriptors();

    const std::vector<std::string> arguments (argv + 1, argv + argc);
    const auto parsed = parseRenderOptions (arguments);
    if (!parsed.options)
        return fail (parsed.error + " (try --help)", exitUsage);

    const RenderOptions& options = *parsed.options;
    const bool writesToStandardOutput =
        options.showHelp || options.showVersion || options.outputPath == "-" || options.eventsPath == "-";
    // The closed descriptor now leads to /dev/null, where output would vanish while every write
    // seemed to succeed.
    if (standardOutputWasClosed && writesToStandardOutput)
        return fail ("cannot write standard output: it is closed", exitFailure);

    if (options.showHelp)
    {
        std::fputs (renderUsage().c_str(), stdout);
        return 0;
    }
    if (options.showVersion)
    {
        std::puts ("quenari-render " QUENARI_VERSION);
        return 0;
    }

    // Two files replacing the same destination would leave only the one committed last. Both being
    // "-" is caught here too.
    if (!options.outputPath.empty() && !options.eventsPath.empty() &&
        sameDestination (options.outputPath, options.eventsPath))
        return fail ("--output and --events name the same file", exitUsage);

    std::string error;
    if (!options.outputPath.empty() && !SoundFile::canEncode (soundFileSettings (options), error))
        return fail (error, exitUsage);

    // Installed before the first open, since from then on there may be a temporary file to remove.
    removeTemporaryFilesOnSignals();

    std::unique_ptr<OutputFile> audio;
    std::unique_ptr<OutputFile> events;
    if (!options.outputPath.empty())
    {
        audio = OutputFile::open (options.outputPath, error);
        if (audio == nullptr)
            return fail (error, exitFailure);
    }
    if (!options.eventsPath.empty())
    {
        events = OutputFile::open (options.eventsPath, error);
        if (events == nullptr)
            return fail (error, exitFailure);
    }

    ProgressBar bar;
    RenderProgress progress;
    // When standard error is not a terminal, progress stays an empty function, and logs get no
    // redrawn bars.
    if (::isatty (STDERR_FILENO) != 0)
        progress = [&bar] (double fraction) { bar.show (fraction); };

    RenderSummary summary;
    const bool rendered = renderSession (options, audio.get(), events.get(), progress, summary, error);
    bar.clear();
    if (!rendered)
        return fail (error, exitFailure);

    // Audio goes first; if it cannot be committed, the events are not put in place either.
    for (OutputFile* file : {audio.get(), events.get()})
        if (file != nullptr && !file->commit (error))
            return fail (error, exitFailure);

    // 600 s rendered in 4 s of wall time is reported as 150.0x; a wall time of zero gives 0
    // instead of a division by zero.
    const double speed = summary.wallSeconds > 0.0 ? summary.renderedSeconds / summary.wallSeconds : 0.0;
    if (audio != nullptr)
        std::fprintf (stderr,
                      "rendered %.3f s, final state %d (%s), peak %.6f%s, wall %.3f s, %.1fx real time\n",
                      summary.renderedSeconds, summary.finalState, stateName (summary.finalState),
                      static_cast<double> (summary.peak), loudnessReport (options, summary).c_str(),
                      summary.wallSeconds, speed);
    else
        std::fprintf (stderr, "rendered %.3f s of note events, wall %.3f s, %.1fx real time\n",
                      summary.renderedSeconds, summary.wallSeconds, speed);
    return 0;
}
