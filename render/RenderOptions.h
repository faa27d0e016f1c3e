// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/SessionDefaults.h"

#include <optional>
#include <string>
#include <vector>

/** The kinds of audio file quenari-render writes. */
enum class AudioFormat
{
    wav,
    flac,
    opus,
    vorbis,
    mp3
};

/** The name of a format as --format and file extensions spell it ("ogg" for Ogg Vorbis). */
const char* formatName (AudioFormat format);

/** True for the formats that keep every sample (WAV and FLAC). */
bool isLossless (AudioFormat format);

/** What quenari-render was asked to do. */
struct RenderOptions
{
    std::string eventsPath; ///< CSV of the note timeline; empty when not asked for; "-" is standard output
    std::string outputPath; ///< the rendered session; empty when not asked for; "-" is standard output
    int sound = session_defaults::sound;     ///< an index of SOUNDS
    int minutes = session_defaults::minutes; ///< session length; 0 means no limit
    int bells = session_defaults::bells;     ///< an index of BELL_CHOICES
    std::optional<double> seconds;           ///< how much to render at most
    std::optional<double> stopAt;            ///< when to post a stop, in seconds from the start
    float volume = session_defaults::volume;
    float reverb = session_defaults::reverb;
    float delay = session_defaults::delay;
    double sampleRate = 48000.0;
    int blockSize = 512;
    AudioFormat format = AudioFormat::wav; ///< from the output's extension, or --format
    int bits = 32;                         ///< WAV: 32 (float), 24 or 16; FLAC: 24 or 16
    double quality = 5.0;                  ///< Opus, Vorbis and MP3: 0 (smallest) to 10 (best)
    std::optional<double> loudness;        ///< integrated loudness to reach, LUFS
    bool showHelp = false;
    bool showVersion = false;
};

/** Either the options or one line saying what is wrong with the command line. */
struct ParsedOptions
{
    std::optional<RenderOptions> options;
    std::string error;
};

/** Reads the arguments after the program name. Every option takes its value as
    the next argument or after "=" ("--rate 44100" or "--rate=44100"). */
ParsedOptions parseRenderOptions (const std::vector<std::string>& arguments);

/** The text of --help. */
std::string renderUsage();
