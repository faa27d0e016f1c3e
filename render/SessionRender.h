// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RenderOptions.h"
#include "SoundFile.h"

#include <functional>
#include <string>

class OutputFile;

/** How a render went. */
struct RenderSummary
{
    double renderedSeconds = 0.0;
    int finalState = 0;
    float peak = 0.0f;           ///< the largest sample written, as a magnitude
    double loudness = 0.0;       ///< integrated loudness of what was written, LUFS
    double truePeak = 0.0;       ///< true peak of what was written, dBTP
    double loudnessBefore = 0.0; ///< with --loudness: the session's own loudness, LUFS
    double gainDecibels = 0.0;   ///< with --loudness: the gain applied
    bool heldBackByPeak = false; ///< with --loudness: the gain was lowered to keep the true peak down
    double wallSeconds = 0.0;
};

/** Called after every block with the fraction of the expected work done. */
using RenderProgress = std::function<void (double fraction)>;

/** The highest true peak that a loudness gain may lead to, dBTP. */
constexpr double truePeakCeiling = -1.0;

/** The encoding and tags of the audio file that options ask for. */
SoundFileSettings soundFileSettings (const RenderOptions& options);

/** Drives the session engine exactly as an audio device would and writes what
    was asked for: the audio file into audio, the note timeline as CSV into events
    (either may be null). With a loudness target the session is played twice, once
    to measure it and once to write it with the gain that reaches the target.
    Returns false with error set when writing fails. */
bool renderSession (const RenderOptions& options, OutputFile* audio, OutputFile* events,
                    const RenderProgress& progress, RenderSummary& summary, std::string& error);

/** The number of samples the render will produce at most. */
long long expectedRenderSamples (const RenderOptions& options);
