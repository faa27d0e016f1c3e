#include "RenderOptions.h"

#include "engine/BellChoices.h"
#include "engine/Sounds.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace
{

constexpr double lowestRate = 1000.0;
constexpr double highestRate = 768000.0;
constexpr int largestBlock = 1 << 20;
constexpr double longestRender = 366.0 * 24.0 * 3600.0;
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

constexpr AudioFormat allFormats[] = {AudioFormat::wav, AudioFormat::flac, AudioFormat::opus,
                                      AudioFormat::vorbis, AudioFormat::mp3};

// The sample rates an MPEG layer III stream can carry.
constexpr double mp3Rates[] = {8000.0,  11025.0, 12000.0, 16000.0, 22050.0,
                               24000.0, 32000.0, 44100.0, 48000.0};

std::optional<AudioFormat> formatNamed (std::string name)
{
    for (char& c : name)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    for (const AudioFormat format : allFormats)
        if (name == formatName (format))
            return format;
    return std::nullopt;
}

/** The part of the file name after its last dot; empty for none, and for hidden names like ".session". */
std::string extensionOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr (slash + 1);
    const auto dot = leaf.find_last_of ('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return leaf.substr (dot + 1);
}

/** "wav, flac, opus, ogg or mp3", each name after prefix. */
std::string formatList (const std::string& prefix)
{
    std::string list;
    const std::size_t count = std::size (allFormats);
    for (std::size_t i = 0; i < count; ++i)
        list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + prefix + formatName (allFormats[i]);
    return list;
}

/** "0, 1 or 2": the numbers of the sounds. */
std::string soundNumbers()
{
    std::string numbers;
    for (int sound = 0; sound < soundCount; ++sound)
        numbers += (sound == 0 ? "" : sound + 1 == soundCount ? " or " : ", ") + std::to_string (sound);
    return numbers;
}

/** "0 Still water, 1 Warm light, 2 Night sky". */
std::string soundList()
{
    std::string list;
    for (int sound = 0; sound < soundCount; ++sound)
        list += (sound == 0 ? "" : ", ") + std::to_string (sound) + " " +
                SOUNDS[static_cast<std::size_t> (sound)].name;
    return list;
}

/** "none, ends, 5, 10 or 15": how --bells spells the choices. */
std::string bellTokens()
{
    std::string tokens;
    for (int choice = 0; choice < bellChoiceCount; ++choice)
        tokens += std::string (choice == 0                     ? ""
                               : choice + 1 == bellChoiceCount ? " or "
                                                               : ", ") +
                  BELL_CHOICES[static_cast<std::size_t> (choice)].token;
    return tokens;
}

/** A default amount as the help shows it, e.g. "0.18". */
std::string shown (double amount)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", amount);
    return text;
}

/** True for a plain decimal number such as "-16", "0.5" or ".5": strtod alone would also take
    hexadecimal ("-0x10" is -16), exponents, "inf" and "nan", which no one means on this command line. */
bool isPlainDecimal (const std::string& text)
{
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
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<long long> parseWholeNumber (const std::string& text)
{
    if (text.empty() || std::isspace (static_cast<unsigned char> (text.front())))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll (text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;
    return value;
}

class Parser
{
public:
    explicit Parser (const std::vector<std::string>& argumentsToRead)
        : arguments (argumentsToRead)
    {
    }

    ParsedOptions run()
    {
        for (index = 0; index < arguments.size() && error.empty(); ++index)
            readOption (arguments[index]);

        if (error.empty())
            checkCombination();

        if (!error.empty())
            return {std::nullopt, error};
        return {options, {}};
    }

private:
    const std::vector<std::string>& arguments;
    std::size_t index = 0;
    RenderOptions options;
    std::string error;
    std::optional<AudioFormat> givenFormat;
    std::optional<int> givenBits;
    std::optional<double> givenQuality;

    void fail (const std::string& message)
    {
        if (error.empty())
            error = message;
    }

    std::optional<std::string> valueOf (const std::string& name,
                                        const std::optional<std::string>& inlineValue)
    {
        if (inlineValue)
            return inlineValue;
        if (index + 1 >= arguments.size())
        {
            fail (name + " needs a value");
            return std::nullopt;
        }
        return arguments[++index];
    }

    void readOption (const std::string& argument)
    {
        if (argument == "--help" || argument == "-h")
        {
            options.showHelp = true;
            return;
        }
        if (argument == "--version")
        {
            options.showVersion = true;
            return;
        }
        if (argument.rfind ("--", 0) != 0)
        {
            fail ("unexpected argument '" + argument + "'");
            return;
        }

        std::string name = argument;
        std::optional<std::string> inlineValue;
        if (const auto equals = argument.find ('='); equals != std::string::npos)
        {
            name = argument.substr (0, equals);
            inlineValue = argument.substr (equals + 1);
        }

        if (name == "--events")
            readPath (name, inlineValue, options.eventsPath);
        else if (name == "--output")
            readPath (name, inlineValue, options.outputPath);
        else if (name == "--sound")
            readSound (inlineValue);
        else if (name == "--minutes")
            readMinutes (inlineValue);
        else if (name == "--bells")
            readBells (inlineValue);
        else if (name == "--seconds")
            readDuration (name, inlineValue, options.seconds, false);
        else if (name == "--stop-at")
            readDuration (name, inlineValue, options.stopAt, true);
        else if (name == "--volume")
            readAmount (name, inlineValue, options.volume);
        else if (name == "--reverb")
            readAmount (name, inlineValue, options.reverb);
        else if (name == "--delay")
            readAmount (name, inlineValue, options.delay);
        else if (name == "--rate")
            readRate (inlineValue);
        else if (name == "--block")
            readBlock (inlineValue);
        else if (name == "--format")
            readFormat (inlineValue);
        else if (name == "--bits")
            readBits (inlineValue);
        else if (name == "--quality")
            readQuality (inlineValue);
        else if (name == "--loudness")
            readLoudness (inlineValue);
        else
            fail ("unknown option '" + name + "'");
    }

    void readPath (const std::string& name, const std::optional<std::string>& inlineValue, std::string& path)
    {
        if (const auto value = valueOf (name, inlineValue))
        {
            if (value->empty())
                fail (name + " needs a file name");
            else
                path = *value;
        }
    }

    void readSound (const std::optional<std::string>& inlineValue)
    {
        if (const auto value = valueOf ("--sound", inlineValue))
        {
            const auto number = parseWholeNumber (*value);
            if (!number || *number < 0 || *number >= soundCount)
                fail ("--sound must be " + soundNumbers() + ", not '" + *value + "'");
            else
                options.sound = static_cast<int> (*number);
        }
    }

    void readMinutes (const std::optional<std::string>& inlineValue)
    {
        if (const auto value = valueOf ("--minutes", inlineValue))
        {
            const auto number = parseWholeNumber (*value);
            if (!number || *number < 0 || *number > 100000)
                fail ("--minutes must be a whole number from 0 to 100000, not '" + *value + "'");
            else
                options.minutes = static_cast<int> (*number);
        }
    }

    void readBells (const std::optional<std::string>& inlineValue)
    {
        if (const auto value = valueOf ("--bells", inlineValue))
        {
            const auto spelledSo = [&value] (const BellChoice& choice) { return *value == choice.token; };
            const auto named = std::find_if (BELL_CHOICES.begin(), BELL_CHOICES.end(), spelledSo);
            if (named == BELL_CHOICES.end())
                fail ("--bells must be " + bellTokens() + ", not '" + *value + "'");
            else
                options.bells = static_cast<int> (named - BELL_CHOICES.begin());
        }
    }

    void readDuration (const std::string& name, const std::optional<std::string>& inlineValue,
                       std::optional<double>& duration, bool zeroAllowed)
    {
        if (const auto value = valueOf (name, inlineValue))
        {
            const auto number = parseNumber (*value);
            const bool inRange =
                number && (zeroAllowed ? *number >= 0.0 : *number > 0.0) && *number <= longestRender;
            if (!inRange)
                fail (name + " must be a number of seconds " + (zeroAllowed ? "from 0" : "above 0") +
                      " up to one year, not '" + *value + "'");
            else
                duration = number;
        }
    }

    void readAmount (const std::string& name, const std::optional<std::string>& inlineValue, float& amount)
    {
        if (const auto value = valueOf (name, inlineValue))
        {
            const auto number = parseNumber (*value);
            if (!number || *number < 0.0 || *number > 1.0)
                fail (name + " must be a number from 0 to 1, not '" + *value + "'");
            else
                amount = static_cast<float> (*number);
        }
    }

    void readRate (const std::optional<std::string>& inlineValue)
    {
        if (const auto value = valueOf ("--rate", inlineValue))
        {
            const auto number = parseNumber (*value);
            if (!number || *number < lowestRate || *number > highestRate)
                fail ("--rate must be a sample rate from 1000 to 768000 Hz, not '" + *value + "'");
            else
                options.sampleRate = *number;
        }
    }

    void readBlock (const std::optional<std::string>& inlineValue)
    {
        if (const auto value = valueOf ("--block", inlineValue))
        {
            const auto number = parseWholeNumber (*value);
            if (!number || *number < 1 || *number > largestBlock)
                fail ("--block must be a whole number of samples from 1 to 1048576, not '" + *value + "'");
            else
                options.blockSize = static_cast<int> (*number);
        }
    }

    void readFormat (const std::optional<std::string>& inlineValue)
    {
        if (const auto value = valueOf ("--format", inlineValue))
        {
            givenFormat = formatNamed (*value);
            if (!givenFormat)
                fail ("--format must be " + formatList ("") + ", not '" + *value + "'");
        }
    }

    void readBits (const std::optional<std::string>& inlineValue)
    {
        if (const auto value = valueOf ("--bits", inlineValue))
        {
            const auto number = parseWholeNumber (*value);
            if (!number || (*number != 16 && *number != 24 && *number != 32))
                fail ("--bits must be 16, 24 or 32, not '" + *value + "'");
            else
                givenBits = static_cast<int> (*number);
        }
    }

    void readQuality (const std::optional<std::string>& inlineValue)
    {
        if (const auto value = valueOf ("--quality", inlineValue))
        {
            const auto number = parseNumber (*value);
            if (!number || *number < 0.0 || *number > 10.0)
                fail ("--quality must be a number from 0 to 10, not '" + *value + "'");
            else
                givenQuality = number;
        }
    }

    void readLoudness (const std::optional<std::string>& inlineValue)
    {
        if (const auto value = valueOf ("--loudness", inlineValue))
        {
            const auto number = parseNumber (*value);
            if (!number || *number < quietestTarget || *number > loudestTarget)
                fail ("--loudness must be a level in LUFS from -65 to -5, not '" + *value + "'");
            else
                options.loudness = number;
        }
    }

    /** Settles the output's format and encoding, or says why they cannot be. */
    void checkFormat()
    {
        if (options.outputPath.empty())
        {
            if (givenFormat || givenBits || givenQuality || options.loudness)
                fail ("--format, --bits, --quality and --loudness need --output");
            return;
        }

        const std::string extension = options.outputPath == "-" ? "" : extensionOf (options.outputPath);
        if (!extension.empty())
        {
            const auto named = formatNamed (extension);
            if (!named && givenFormat)
                options.format = *givenFormat;
            else if (!named)
            {
                fail ("cannot tell the format of '" + options.outputPath + "': end its name in " +
                      formatList (".") + ", or give --format");
                return;
            }
            else if (givenFormat && *givenFormat != *named)
            {
                fail (std::string ("--format ") + formatName (*givenFormat) + " does not match the name '" +
                      options.outputPath + "'");
                return;
            }
            else
                options.format = *named;
        }
        else if (givenFormat)
            options.format = *givenFormat;

        const std::string name = formatName (options.format);
        switch (options.format)
        {
            case AudioFormat::wav:
                options.bits = givenBits.value_or (32);
                break;
            case AudioFormat::flac:
                options.bits = givenBits.value_or (24);
                if (options.bits == 32)
                    fail ("--bits 32 is WAV only: FLAC takes --bits 16 or 24");
                break;
            case AudioFormat::opus:
            case AudioFormat::vorbis:
            case AudioFormat::mp3:
                if (givenBits)
                    fail ("--bits is for wav and flac: " + name + " is a compressed format, use --quality");
                break;
        }
        if (givenQuality && isLossless (options.format))
            fail ("--quality is for opus, ogg and mp3: " + name + " keeps every sample");
        options.quality = givenQuality.value_or (options.quality);

        if (options.format == AudioFormat::opus && options.sampleRate != opusRate)
            fail ("Ogg Opus is 48000 Hz only: leave out --rate or give --rate 48000");
        if (options.format == AudioFormat::mp3 &&
            std::find (std::begin (mp3Rates), std::end (mp3Rates), options.sampleRate) == std::end (mp3Rates))
            fail ("MP3 takes --rate 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000");
        if (options.format == AudioFormat::vorbis && options.sampleRate > highestVorbisRate)
            fail ("Ogg Vorbis takes --rate up to 200000");
        if (options.loudness && options.sampleRate < lowestLoudnessRate)
            fail ("--loudness needs --rate 4000 or above: below it the loudness cannot be measured");
    }

    void checkCombination()
    {
        if (options.showHelp || options.showVersion)
            return;
        if (options.eventsPath.empty() && options.outputPath.empty())
            fail ("nothing to do: give --events FILE, --output FILE.wav or both (see --help)");
        else if (options.outputPath.empty() && !options.seconds)
            fail ("--events alone needs --seconds");
        else if (!options.outputPath.empty() && options.minutes == 0 && !options.seconds && !options.stopAt)
            fail ("--minutes 0 never ends by itself: give --seconds or --stop-at");
        else if (options.eventsPath == "-" && options.outputPath == "-")
            fail ("--events and --output cannot both go to standard output");
        else
            checkFormat();
    }
};

} // namespace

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
    return "wav";
}

bool isLossless (AudioFormat format)
{
    return format == AudioFormat::wav || format == AudioFormat::flac;
}

ParsedOptions parseRenderOptions (const std::vector<std::string>& arguments)
{
    return Parser (arguments).run();
}

std::string renderUsage()
{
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
           "  --quality Q      opus, ogg and mp3: 0 (smallest) to 10 (best) (default 5);\n"
           "                   opus 5 is about 96 kb/s, and opus is 48000 Hz only; ogg\n"
           "                   takes rates up to 200000 Hz\n"
           "  --loudness LUFS  one constant gain that brings the session to this\n"
           "                   integrated loudness, -65..-5 (-16 suits phones), with its\n"
           "                   true peak kept at or below -1 dBTP (default: no change);\n"
           "                   needs --rate 4000 or above\n"
           "\n"
           "Session:\n"
           "  --sound S        " +
           soundList() + " (default " + std::to_string (session_defaults::sound) +
           ")\n"
           "  --minutes M      session length in whole minutes, 0 for no limit (default " +
           std::to_string (session_defaults::minutes) +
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
           shown (session_defaults::volume) +
           ")\n"
           "  --reverb R       reverb amount 0..1 (default " +
           shown (session_defaults::reverb) +
           ")\n"
           "  --delay D        delay amount 0..1 (default " +
           shown (session_defaults::delay) +
           ")\n"
           "  --rate HZ        sample rate 1000..768000 (default 48000)\n"
           "  --block N        samples per block 1..1048576 (default 512)\n"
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
