// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderOptions.h"

#include "engine/BellChoices.h"
#include "engine/Sounds.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace
{

// Both ends are accepted by --rate. They are only the widest range: settleFormat narrows it
// afterwards for opus, mp3, ogg and --loudness, once the format is known.
constexpr double lowestRate = 1000.0;
constexpr double highestRate = 768000.0;
constexpr int largestBlock = 1 << 20;
constexpr int longestSessionMinutes = 100000;
// This is 31622400 seconds. With its eight digits, shown() would print it as 3.16224e+07, which is
// why the options that use it also give the limit in words.
constexpr double longestRender = 366.0 * 24.0 * 3600.0;
constexpr double bestQuality = 10.0;
constexpr double opusRate = 48000.0;
// libvorbis has encoder settings for rates up to 200 kHz only.
constexpr double highestVorbisRate = 200000.0;
// The loudness meter's K-weighting boosts the treble with a shelf at 1.68 kHz; it can only be
// built where that lies well inside the band (below 3364 Hz it would lie above half the rate).
constexpr double lowestLoudnessRate = 4000.0;
// The absolute gate drops every block quieter than -70 LUFS from the integrated loudness, so a
// target near it can only be met when nearly every block counts at the target itself.
constexpr double quietestTarget = -65.0;
constexpr double loudestTarget = -5.0;

// The order matters only in that formatNames() and the --format option both work from this array:
// the option finds a word's place in the list of names and uses that place as an index here. A
// format missing from this array can be neither named nor recognised by extension.
constexpr AudioFormat allFormats[] = {AudioFormat::wav, AudioFormat::flac, AudioFormat::opus,
                                      AudioFormat::vorbis, AudioFormat::mp3};
// These are the depths --bits accepts before the format is known; settleFormat later refuses 32
// for FLAC. They are long long to match what parseWholeNumber returns.
constexpr long long bitDepths[] = {16, 24, 32};

// The sample rates an MPEG layer III stream can carry.
constexpr double mp3Rates[] = {8000.0,  11025.0, 12000.0, 16000.0, 22050.0,
                               24000.0, 32000.0, 44100.0, 48000.0};

/** A number as the help and the refusals write it: "768000", "-16", "0.18". */
std::string shown (double number)
{
    char text[32];
    // Seven significant digits print every limit up to 9999999 without an exponent, so 1 << 20
    // appears as 1048576, and %g drops trailing zeros, so 0.50 appears as 0.5.
    std::snprintf (text, sizeof (text), "%.7g", number);
    return text;
}

// Works for built-in arrays and vectors alike, through std::size and the range loop. The name
// function may return a std::string or a C string, since emplace_back builds the string from
// either.
template <typename Items, typename Name>
std::vector<std::string> namesOf (const Items& items, Name name)
{
    std::vector<std::string> names;
    names.reserve (std::size (items));
    for (const auto& item : items)
        names.emplace_back (name (item));
    return names;
}

/** "a, b or c", or with another word before the last. */
std::string spokenList (const std::vector<std::string>& items, const char* beforeLast = " or ")
{
    // {"16", "24", "32"} becomes "16, 24 or 32". The first item is tested before the last, so a
    // list of one gets no separator, and an empty list gives an empty string.
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i)
        list += (i == 0 ? "" : i + 1 == items.size() ? beforeLast : ", ") + items[i];
    return list;
}

std::vector<std::string> formatNames (const std::string& prefix)
{
    return namesOf (allFormats, [&prefix] (AudioFormat format) { return prefix + formatName (format); });
}

// The numbers run from 0 to soundCount - 1 and serve as indexes: numberAndName looks them up in
// SOUNDS with no range check, so soundCount must not exceed the length of that table.
std::vector<long long> soundNumbers()
{
    std::vector<long long> numbers (static_cast<std::size_t> (soundCount));
    for (std::size_t sound = 0; sound < numbers.size(); ++sound)
        numbers[sound] = static_cast<long long> (sound);
    return numbers;
}

/** "0 Still water", as the help lists a sound. */
std::string numberAndName (long long sound)
{
    return std::to_string (sound) + " " + SOUNDS[static_cast<std::size_t> (sound)].name;
}

std::string lowercase (std::string text)
{
    // std::tolower is undefined for negative values other than EOF, and a plain char can be
    // negative for bytes outside ASCII, hence the cast to unsigned char first.
    for (char& c : text)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return text;
}

// Matches in any case, so "FLAC" finds flac, but only because formatName returns lowercase words.
// Vorbis is found as "ogg", and an empty name matches nothing.
std::optional<AudioFormat> formatNamed (const std::string& name)
{
    for (const AudioFormat format : allFormats)
        if (lowercase (name) == formatName (format))
            return format;
    return std::nullopt;
}

/** The part of the file name after its last dot; empty for none, and for hidden names like ".session". */
std::string extensionOf (const std::string& path)
{
    // The folder is cut off first, so the dot in "/my.files/session" is not taken for an
    // extension. "take.2.flac" gives "flac", while "take." gives an empty string, just like a name
    // with no dot.
    const auto slash = path.find_last_of ('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr (slash + 1);
    const auto dot = leaf.find_last_of ('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return leaf.substr (dot + 1);
}

/** True for a plain decimal number such as "-16", "0.5" or ".5": strtod alone would also take
    hexadecimal ("-0x10" is -16), exponents, "inf" and "nan", which no one means on this command line. */
bool isPlainDecimal (const std::string& text)
{
    // One leading sign is skipped; testing for empty text first keeps front() from being called on
    // an empty string. After that only digits and a single point may follow: "5." passes, "1.2.3"
    // fails at its second point, and "-" or "." fails because no digit was seen.
    std::size_t i = text.empty() || (text.front() != '-' && text.front() != '+') ? 0 : 1;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '.' && !point)
            point = true;
        else if (std::isdigit (static_cast<unsigned char> (c)) != 0)
            digits = true;
        else
            return false;
    }
    return digits;
}

std::optional<double> parseNumber (const std::string& text)
{
    if (!isPlainDecimal (text))
        return std::nullopt;
    // strtod sets errno only on a range error and never clears it, so a stale ERANGE from an
    // earlier call would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // The end test refuses text that strtod read only in part, as it would "0.5" in a locale whose
    // decimal sign is a comma. ERANGE catches a number with too many digits for a double.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<long long> parseWholeNumber (const std::string& text)
{
    // Both cases would slip past the end test below: strtoll skips leading white space, and for
    // empty text it converts nothing yet leaves end exactly where the text ends, which would read
    // as 0. Trailing characters need no test here, since "12.5" or "12 " stops strtoll early.
    if (text.empty() || std::isspace (static_cast<unsigned char> (text.front())))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll (text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;
    return value;
}

/** The options as read so far, with the format's settings as given, before they are settled. */
struct CommandLine : RenderOptions
{
    // These stay empty unless the option was given, which lets settleFormat tell a default from a
    // request: with no --bits, WAV gets 32 and FLAC 24, while any --bits at all is refused for
    // MP3.
    std::optional<AudioFormat> givenFormat;
    std::optional<int> givenBits;
    std::optional<double> givenQuality;
};

// One row of the option table. The take function changes the command line only when it accepts the
// value, and an empty mustBe makes readArgument use the file name wording for its refusal.
struct Option
{
    std::string name;
    std::string mustBe; ///< what the value must be, as a refusal says it; empty for a file name
    std::function<bool (const std::string& value, CommandLine& line)> take; ///< false: the value is refused
};

/** Stores a value in a field of the command line, as the field's type. */
template <typename Owner, typename Field>
using MemberOf = Field Owner::*;

template <typename Owner, typename Field>
auto into (MemberOf<Owner, Field> field)
{
    // The value is generic because the options hand over a double, a long long or a place in a
    // list. For an optional field such as givenBits, the cast makes an optional that holds the
    // value, which marks the option as given. Nothing is range-checked here, so the caller must do
    // that first.
    return [field] (CommandLine& line, auto value) { line.*field = static_cast<Field> (value); };
}

/** The numbers an option takes: plain decimals, or whole numbers, from lowest to highest. */
struct Limits
{
    const char* kind; ///< "a number of seconds", as a refusal names what the value must be
    double lowest;
    double highest;
    bool whole = false;
    // Makes the lower limit exclusive: --seconds refuses 0, while --stop-at, without this, accepts
    // it. The upper limit is always inclusive.
    bool lowestRefused = false;
    const char* highestInWords = nullptr; ///< "one year", for a limit whose digits say little
    const char* unit = "";

    // Built from the same limits that read() applies, so the refusal cannot disagree with the
    // check. --rate gives "a sample rate from 1000 to 768000 Hz", and --seconds gives "a number of
    // seconds above 0 up to one year".
    std::string said() const
    {
        return std::string (kind) + (lowestRefused ? " above " : " from ") + shown (lowest) +
               (highestInWords != nullptr ? std::string (" up to ") + highestInWords
                                          : " to " + shown (highest)) +
               unit;
    }

    std::optional<double> read (const std::string& text) const
    {
        // The whole-number reading is used only when whole is set; then "30" passes and "30.0" is
        // refused, though both would pass as decimals. The result is a double either way, so one
        // range test serves both kinds.
        const auto wholeNumber = parseWholeNumber (text);
        const auto number = !whole        ? parseNumber (text)
                            : wholeNumber ? std::optional (static_cast<double> (*wholeNumber))
                                          : std::nullopt;
        if (number && (lowestRefused ? *number > lowest : *number >= lowest) && *number <= highest)
            return number;
        return std::nullopt;
    }
};

/** Takes the value into the command line through store when found holds a value. */
template <typename Found, typename Store>
bool stored (const Found& found, CommandLine& line, const Store& store)
{
    // When nothing was found, store is not called and the field keeps what it had. The return
    // value becomes the result of the option's take function.
    if (found)
        store (line, *found);
    return found.has_value();
}

Option fileName (const char* name, MemberOf<RenderOptions, std::string> path)
{
    // Only an empty value is refused here. Whether the file can be opened, and what its extension
    // means, is not looked at while the arguments are being read.
    const auto take = [path] (const std::string& value, CommandLine& line)
    {
        if (!value.empty())
            line.*path = value;
        return !value.empty();
    };
    return {name, "", take};
}

template <typename Store>
Option number (const char* name, const Limits& limits, Store store)
{
    // The limits and the store function are captured by value because this lambda outlives the
    // call: it is kept in the option table for the rest of the run.
    const auto take = [limits, store] (const std::string& value, CommandLine& line)
    { return stored (limits.read (value), line, store); };
    return {name, limits.said(), take};
}

/** A whole number that must be one of a few. */
template <typename Store>
Option wholeNumberAmong (const char* name, const std::vector<long long>& allowed, Store store)
{
    const auto take = [allowed, store] (const std::string& value, CommandLine& line)
    {
        // A number that parses but is not in the list is reset to empty, so it takes the same way
        // out as text that is no number: --bits 20 and --bits x are both told "must be 16, 24 or
        // 32".
        auto number = parseWholeNumber (value);
        if (number && std::find (allowed.begin(), allowed.end(), *number) == allowed.end())
            number.reset();
        return stored (number, line, store);
    };
    const auto spoken = [] (long long number) { return std::to_string (number); };
    return {name, spokenList (namesOf (allowed, spoken)), take};
}

/** One of a list of words, stored as its place in the list. */
template <typename Store>
Option word (const char* name, const std::vector<std::string>& words, bool anyCase, Store store)
{
    const auto take = [words, anyCase, store] (const std::string& value, CommandLine& line)
    {
        // With anyCase only the typed value is lowered, so the words themselves must already be
        // lowercase. For --format, "FLAC" is found at place 1, which then picks allFormats[1]. A
        // word that is not found gives a place past the end, which is discarded below.
        const auto named = std::find (words.begin(), words.end(), anyCase ? lowercase (value) : value);
        const auto place = static_cast<std::size_t> (named - words.begin());
        return stored (named == words.end() ? std::nullopt : std::optional (place), line, store);
    };
    return {name, spokenList (words), take};
}

const Limits amount{"a number", 0.0, 1.0};

/** Every option that takes a value: how it is read, what it may be and where it goes. */
const std::vector<Option>& valueOptions()
{
    // Built once, on the first call, and shared afterwards. The rows are looked up by name and the
    // first match wins, so names must be unique but their order is free. Whole-number limits pass
    // through double and are cast to the field's type only after the range test.
    static const std::vector<Option> options{
        fileName ("--events", &RenderOptions::eventsPath),
        fileName ("--output", &RenderOptions::outputPath),
        wholeNumberAmong ("--sound", soundNumbers(), into (&RenderOptions::sound)),
        number ("--minutes", {"a whole number", 0, longestSessionMinutes, true},
                into (&RenderOptions::minutes)),
        word ("--bells", namesOf (BELL_CHOICES, [] (const BellChoice& choice) { return choice.token; }),
              false, into (&RenderOptions::bells)),
        number ("--seconds", {"a number of seconds", 0.0, longestRender, false, true, "one year"},
                into (&RenderOptions::seconds)),
        number ("--stop-at", {"a number of seconds", 0.0, longestRender, false, false, "one year"},
                into (&RenderOptions::stopAt)),
        number ("--volume", amount, into (&RenderOptions::volume)),
        number ("--reverb", amount, into (&RenderOptions::reverb)),
        number ("--delay", amount, into (&RenderOptions::delay)),
        number ("--rate", {"a sample rate", lowestRate, highestRate, false, false, nullptr, " Hz"},
                into (&RenderOptions::sampleRate)),
        number ("--block", {"a whole number of samples", 1, largestBlock, true},
                into (&RenderOptions::blockSize)),
        word ("--format", formatNames (""), true,
              [] (CommandLine& line, std::size_t place) { line.givenFormat = allFormats[place]; }),
        wholeNumberAmong ("--bits", {std::begin (bitDepths), std::end (bitDepths)},
                          into (&CommandLine::givenBits)),
        number ("--quality", {"a number", 0.0, bestQuality}, into (&CommandLine::givenQuality)),
        number ("--loudness", {"a level in LUFS", quietestTarget, loudestTarget},
                into (&RenderOptions::loudness)),
    };
    return options;
}

/** Reads the argument at index, and its value, which may be the next; returns the refusal, if any. */
std::string readArgument (const std::vector<std::string>& arguments, std::size_t& index, CommandLine& line)
{
    // The help and version flags do not end the reading, so a bad argument after --help is still
    // refused. They match only in full: "--help=1" goes on to the table lookup and is reported as
    // an unknown option.
    const std::string& argument = arguments[index];
    if (argument == "--help" || argument == "-h")
        line.showHelp = true;
    else if (argument == "--version")
        line.showVersion = true;
    else if (argument.rfind ("--", 0) != 0)
        return "unexpected argument '" + argument + "'";
    else
    {
        const auto equals = argument.find ('=');
        // Splits at the first '=' only, so "--output=a=b.wav" names the file "a=b.wav". Without
        // one, find returns npos and substr yields the whole argument.
        const std::string name = argument.substr (0, equals);
        const auto& options = valueOptions();
        const auto option = std::find_if (options.begin(), options.end(),
                                          [&name] (const Option& known) { return known.name == name; });
        if (option == options.end())
            return "unknown option '" + name + "'";
        if (equals == std::string::npos && index + 1 >= arguments.size())
            return name + " needs a value";
        // Moving index on here makes the caller's loop skip the value. The next argument is taken
        // whatever it looks like, which is what lets "--loudness -16" work.
        const std::string value =
            equals == std::string::npos ? arguments[++index] : argument.substr (equals + 1);
        if (!option->take (value, line))
            return option->mustBe.empty() ? name + " needs a file name"
                                          : name + " must be " + option->mustBe + ", not '" + value + "'";
    }
    return {};
}

/** Settles the output's format and encoding, or says why they cannot be. */
std::string settleFormat (CommandLine& line)
{
    // These settings would have nothing to act on without an audio file, so they are refused
    // rather than ignored.
    if (line.outputPath.empty())
    {
        if (line.givenFormat || line.givenBits || line.givenQuality || line.loudness)
            return "--format, --bits, --quality and --loudness need --output";
        return {};
    }

    // Standard output has no name to judge by, so it counts as having no extension, and the format
    // comes from --format or the default.
    const std::string extension = line.outputPath == "-" ? "" : extensionOf (line.outputPath);
    // An unknown extension is refused only when --format is absent: "a.txt" alone fails, but with
    // --format flac it is written as FLAC. A known extension must agree with --format, so "a.wav"
    // with flac is refused.
    const auto named = formatNamed (extension);
    if (!extension.empty() && !named && !line.givenFormat)
        return "cannot tell the format of '" + line.outputPath + "': end its name in " +
               spokenList (formatNames (".")) + ", or give --format";
    if (named && line.givenFormat && *line.givenFormat != *named)
        return std::string ("--format ") + formatName (*line.givenFormat) + " does not match the name '" +
               line.outputPath + "'";
    // The name decides first, then --format, then the default already in the options. The refusals
    // above ensure that the first two agree when both are present.
    line.format = named.value_or (line.givenFormat.value_or (line.format));

    const std::string name = formatName (line.format);
    switch (line.format)
    {
        case AudioFormat::wav:
            line.bits = line.givenBits.value_or (32);
            break;
        case AudioFormat::flac:
            line.bits = line.givenBits.value_or (24);
            // FLAC's own default is 24, so this is reached only when 32 was asked for; the option
            // itself accepts 32 because the format may not be known when it is read.
            if (line.bits == 32)
                return "--bits 32 is WAV only: FLAC takes --bits 16 or 24";
            break;
        case AudioFormat::opus:
        case AudioFormat::vorbis:
        case AudioFormat::mp3:
            if (line.givenBits)
                return "--bits is for wav and flac: " + name + " is a compressed format, use --quality";
            break;
    }
    if (line.givenQuality && isLossless (line.format))
        return "--quality is for opus, ogg and mp3: " + name + " keeps every sample";
    line.quality = line.givenQuality.value_or (line.quality);

    // Comparing doubles exactly works because 48000 is a whole number that a double holds without
    // rounding. The advice to leave out --rate holds only while the default sample rate in
    // RenderOptions equals opusRate.
    if (line.format == AudioFormat::opus && line.sampleRate != opusRate)
        return "Ogg Opus is " + shown (opusRate) + " Hz only: leave out --rate or give --rate " +
               shown (opusRate);
    if (line.format == AudioFormat::mp3 &&
        std::find (std::begin (mp3Rates), std::end (mp3Rates), line.sampleRate) == std::end (mp3Rates))
        return "MP3 takes --rate " + spokenList (namesOf (mp3Rates, shown));
    if (line.format == AudioFormat::vorbis && line.sampleRate > highestVorbisRate)
        return "Ogg Vorbis takes --rate up to " + shown (highestVorbisRate);
    // Applies to every format, unlike the rate checks above, because the limit comes from the
    // meter and not from an encoder.
    if (line.loudness && line.sampleRate < lowestLoudnessRate)
        return "--loudness needs --rate " + shown (lowestLoudnessRate) +
               " or above: below it the loudness cannot be measured";
    return {};
}

// The order of the tests matters: help and version come first so that they work with no files
// named, and settleFormat comes last because it fills in the format, bits and quality of a command
// line that otherwise makes sense.
std::string checkCombination (CommandLine& line)
{
    if (line.showHelp || line.showVersion)
        return {};
    if (line.eventsPath.empty() && line.outputPath.empty())
        return "nothing to do: give --events FILE, --output FILE.wav or both (see --help)";
    if (line.outputPath.empty() && !line.seconds)
        return "--events alone needs --seconds";
    // With an output file the session's own length normally ends the render, but a length of 0
    // means no limit, so something else must stop it.
    if (!line.outputPath.empty() && line.minutes == 0 && !line.seconds && !line.stopAt)
        return "--minutes 0 never ends by itself: give --seconds or --stop-at";
    // Compares only the literal "-". Two different paths that lead to one file pass this test;
    // telling those apart takes sameDestination.
    if (line.eventsPath == "-" && line.outputPath == "-")
        return "--events and --output cannot both go to standard output";
    return settleFormat (line);
}

} // namespace

// These words serve as --format values, as file extensions and in messages, so changing one
// changes what the command line accepts. They must stay lowercase for formatNamed to match them.
const char* formatName (AudioFormat format)
{
    switch (format)
    {
        case AudioFormat::flac:
            return "flac";
        case AudioFormat::opus:
            return "opus";
        case AudioFormat::vorbis:
            return "ogg";
        case AudioFormat::mp3:
            return "mp3";
        case AudioFormat::wav:
            break;
    }
    // Reached for wav, and for any value that is not one of the enumerators, so every path returns
    // a string.
    return "wav";
}

bool isLossless (AudioFormat format)
{
    return format == AudioFormat::wav || format == AudioFormat::flac;
}

// Reads the arguments from left to right, then checks them together. The first refusal ends the
// work, and a repeated option simply overwrites its earlier value. The result holds either options
// and an empty error, or no options and the error text.
ParsedOptions parseRenderOptions (const std::vector<std::string>& arguments)
{
    CommandLine line;
    std::string error;
    for (std::size_t index = 0; index < arguments.size() && error.empty(); ++index)
        error = readArgument (arguments, index, line);
    if (error.empty())
        error = checkCombination (line);
    if (!error.empty())
        return {std::nullopt, error};
    // The cast copies only the RenderOptions part, leaving behind the given-or-not fields, which
    // have done their work once settleFormat has run.
    return {static_cast<const RenderOptions&> (line), {}};
}

std::string renderUsage()
{
    // A default-constructed object supplies the defaults printed below, so those follow any change
    // in RenderOptions. Defaults written as plain text, such as wav for --format or 24 bits for
    // FLAC, must be updated by hand.
    const RenderOptions defaults;
    // Neighbouring literals join by themselves, but each + needs a std::string on one side, which
    // shown(), to_string and spokenList provide.
    return "Usage: quenari-render [OPTION]... --output FILE [--events FILE.csv]\n"
           "  or:  quenari-render [OPTION]... --events FILE.csv --seconds T\n"
           "Render a Quenari session offline, exactly as the app would play it.\n"
           "\n"
           "Output (one or both; FILE '-' is standard output):\n"
           "  --output FILE    the session as a stereo audio file, in the format its\n"
           "                   name ends in: .wav, .flac, .opus, .ogg or .mp3; a WAV\n"
           "                   too long for its 4 GiB is written as RF64\n"
           "  --events FILE    the note timeline as CSV: sample,time,note,duration\n"
           "\n"
           "Format:\n"
           "  --format F       wav, flac, opus (Ogg Opus), ogg (Ogg Vorbis) or mp3, for a\n"
           "                   name with no extension, or '-' (default: wav)\n"
           "  --bits B         wav: 32 (float, the default), 24 or 16; flac: 24 (the\n"
           "                   default) or 16; 24 and 16 bits are dithered (TPDF)\n"
           "  --quality Q      opus, ogg and mp3: 0 (smallest) to " +
           shown (bestQuality) + " (best) (default " + shown (defaults.quality) +
           ");\n"
           "                   opus 5 is about 96 kb/s, and opus is " +
           shown (opusRate) +
           " Hz only; ogg\n"
           "                   takes rates up to " +
           shown (highestVorbisRate) +
           " Hz\n"
           "  --loudness LUFS  one constant gain that brings the session to this\n"
           "                   integrated loudness, " +
           shown (quietestTarget) + ".." + shown (loudestTarget) +
           " (-16 suits phones), with its\n"
           "                   true peak kept at or below -1 dBTP (default: no change);\n"
           "                   needs --rate " +
           shown (lowestLoudnessRate) +
           " or above\n"
           "\n"
           "Session:\n"
           "  --sound S        " +
           spokenList (namesOf (soundNumbers(), numberAndName), ", ") + " (default " +
           std::to_string (defaults.sound) +
           ")\n"
           "  --minutes M      session length in whole minutes, 0 for no limit (default " +
           std::to_string (defaults.minutes) +
           ")\n"
           "  --bells B        the bell: none (the default), ends (as the session starts\n"
           "                   and as its end fade begins), or 5, 10 or 15 (the same,\n"
           "                   and every so many minutes between); a stop rings none\n"
           "  --seconds T      render at most T seconds (default: until the session ends);\n"
           "                   needed with --events alone, and with --minutes 0 unless\n"
           "                   --stop-at is given\n"
           "  --stop-at T      press Stop T seconds in; the sound fades out over " +
           shown (stopFadeSeconds) +
           " seconds\n"
           "                   (default: never)\n"
           "  --volume V       output volume 0..1 (default " +
           shown (defaults.volume) +
           ")\n"
           "  --reverb R       reverb amount 0..1 (default " +
           shown (defaults.reverb) +
           ")\n"
           "  --delay D        delay amount 0..1 (default " +
           shown (defaults.delay) +
           ")\n"
           "  --rate HZ        sample rate " +
           shown (lowestRate) + ".." + shown (highestRate) + " (default " + shown (defaults.sampleRate) +
           ")\n"
           "  --block N        samples per block 1.." +
           std::to_string (largestBlock) + " (default " + std::to_string (defaults.blockSize) +
           ")\n"
           "\n"
           "  -h, --help       show this help and exit\n"
           "      --version    show the version and exit\n"
           "\n"
           "A value may also follow '=', as in --rate=44100; numbers are plain decimals,\n"
           "as in -16 or 0.25. The same options always give\n"
           "the same files, byte for byte. A summary line, with the integrated loudness,\n"
           "the true peak and the speed as a multiple of real time, goes to standard error.\n"
           "\n"
           "Exit status: 0 on success, 1 when rendering or writing fails, 2 for a bad\n"
           "command line.\n";
}
