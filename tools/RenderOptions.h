#pragma once

#include "engine/SessionDefaults.h"

#include <optional>
#include <string>
#include <vector>

/** What quenari-render was asked to do. */
struct RenderOptions
{
    std::string eventsPath; ///< CSV of the note timeline; empty when not asked for; "-" is standard output
    std::string
        outputPath; ///< WAV file of the rendered session; empty when not asked for; "-" is standard output
    int sound = session_defaults::sound;     ///< an index of SOUNDS
    int minutes = session_defaults::minutes; ///< session length; 0 means no limit
    std::optional<double> seconds;           ///< how much to render at most
    std::optional<double> stopAt;            ///< when to post a stop, in seconds from the start
    float volume = session_defaults::volume;
    float reverb = session_defaults::reverb;
    float delay = session_defaults::delay;
    double sampleRate = 48000.0;
    int blockSize = 512;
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
