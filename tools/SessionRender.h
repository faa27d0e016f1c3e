#pragma once

#include "RenderOptions.h"

#include <functional>
#include <string>

class OutputFile;

/** How a render went. */
struct RenderSummary
{
    double renderedSeconds = 0.0;
    int finalState = 0;
    float peak = 0.0f;
    double wallSeconds = 0.0;
};

/** Called after every block with the fraction of the expected length done. */
using RenderProgress = std::function<void (double fraction)>;

/** Drives the session engine exactly as an audio device would and writes what
    was asked for: the audio as a 32-bit float stereo WAV into audio, the note
    timeline as CSV into events (either may be null). Returns false with error
    set when writing fails. */
bool renderSession (const RenderOptions& options, OutputFile* audio, OutputFile* events,
                    const RenderProgress& progress, RenderSummary& summary, std::string& error);

/** The number of samples the render will produce at most. */
long long expectedRenderSamples (const RenderOptions& options);
