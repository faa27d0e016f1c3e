// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderOptions.h"

#include "engine/MeditationEngine.h"
#include "engine/Sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{

// Every test here goes through this call, which takes the words after the program's name. The
// result holds either a set of options or, when the line is refused, an error text, which is why
// most checks on the options print that text when they fail.
ParsedOptions parse (const std::vector<std::string>& arguments)
{
    return parseRenderOptions (arguments);
}

// One refused command line. The text to look for is a part of the message, not the whole of it:
// "--rate" is enough where only the option at fault matters, and a longer phrase pins the wording
// too.
struct BadLine
{
    std::vector<std::string> arguments;
    std::string mentions;
};

// Empty on purpose: it only gives TEST_P a fixture that carries the row type.
class BadCommandLines : public testing::TestWithParam<BadLine>
{
};

} // namespace

// The expected values come from a freshly made engine, so a default changed there and not in the
// options fails here without any number being repeated.
TEST (RenderOptions, theDefaultsAreTheEnginesOwn)
{
    const auto parsed = parse ({"--output", "out.wav"});
    // An ASSERT, because the next line dereferences the optional, which must not happen when it is
    // empty.
    ASSERT_TRUE (parsed.options) << parsed.error;
    const RenderOptions& options = *parsed.options;
    EXPECT_EQ (options.outputPath, "out.wav");
    const MeditationEngine engine;
    EXPECT_EQ (options.sound, engine.sound.load());
    EXPECT_EQ (options.minutes, engine.minutes.load());
    EXPECT_EQ (options.bells, engine.bells.load());
    EXPECT_EQ (options.volume, engine.volume.load());
    EXPECT_EQ (options.reverb, engine.reverb.load());
    EXPECT_EQ (options.delay, engine.delay.load());
    // The rate and the block size are the tool's own.
    EXPECT_EQ (options.sampleRate, 48000.0);
    EXPECT_EQ (options.blockSize, 512);
    // Both are optionals, so "not given" stays distinct from a value of zero.
    EXPECT_FALSE (options.seconds);
    EXPECT_FALSE (options.stopAt);
}

// The two spellings are mixed in one line, "--sound=2" beside "--seconds 12.5", so a parser that
// takes one word too many or too few after either form would misread what follows.
TEST (RenderOptions, everyOptionIsReadWithItsValueAfterASpaceOrAnEqualsSign)
{
    // "--minutes 0" is taken here, with --seconds and --stop-at beside it, while the table of
    // refusals has it turned down when only --output stands with it. Likewise "-" serves for the
    // events because the sound goes to a named file; both on standard output are refused.
    const auto parsed = parse ({"--events", "-", "--sound=2", "--seconds", "12.5", "--rate=44100", "--block",
                                "37", "--output=a.wav", "--minutes", "0", "--stop-at=3", "--volume", "1",
                                "--reverb=0", "--delay", "0.25"});
    ASSERT_TRUE (parsed.options) << parsed.error;
    const RenderOptions& options = *parsed.options;
    EXPECT_EQ (options.eventsPath, "-");
    EXPECT_EQ (options.outputPath, "a.wav");
    EXPECT_EQ (options.sound, 2);
    // An empty optional never equals a number, so this checks at once that the option was seen and
    // what it holds.
    EXPECT_EQ (options.seconds, 12.5);
    EXPECT_EQ (options.sampleRate, 44100.0);
    EXPECT_EQ (options.blockSize, 37);
    EXPECT_EQ (options.minutes, 0);
    EXPECT_EQ (options.stopAt, 3.0);
    // 1, 0 and 0.25 are exact in binary, so these three floats can be compared without a
    // tolerance.
    EXPECT_EQ (options.volume, 1.0f);
    EXPECT_EQ (options.reverb, 0.0f);
    EXPECT_EQ (options.delay, 0.25f);
}

// The option holds a position in BELL_CHOICES, not a number of minutes: the token "5" gives 2, and
// "15" gives 4.
TEST (RenderOptions, bellsAreChosenByTheirTokens)
{
    const std::pair<const char*, int> rows[] = {{"none", 0}, {"ends", 1}, {"5", 2}, {"10", 3}, {"15", 4}};
    for (const auto& [token, choice] : rows)
    {
        SCOPED_TRACE (token);
        const auto parsed = parse ({"--output", "a.wav", "--bells", token});
        ASSERT_TRUE (parsed.options) << parsed.error;
        EXPECT_EQ (parsed.options->bells, choice);
        // Ties the position back to the table, so reordering BELL_CHOICES fails here even if the
        // parser follows the new order.
        EXPECT_STREQ (BELL_CHOICES[static_cast<std::size_t> (choice)].token, token);
    }
    EXPECT_EQ (parse ({"--output", "a.wav", "--bells=ends"}).options->bells, 1);
}

// These lines name no output and no events, which would otherwise be refused as "nothing to do".
TEST (RenderOptions, helpAndVersionNeedNothingElse)
{
    EXPECT_TRUE (parse ({"--help"}).options->showHelp);
    EXPECT_TRUE (parse ({"-h"}).options->showHelp);
    EXPECT_TRUE (parse ({"--version"}).options->showVersion);
}

// A refusal leaves no options at all, even when the other words on the line were good.
TEST_P (BadCommandLines, areRefusedWithOneLineNamingTheProblem)
{
    const auto parsed = parse (GetParam().arguments);
    EXPECT_FALSE (parsed.options);
    EXPECT_NE (parsed.error.find (GetParam().mentions), std::string::npos) << parsed.error;
    // Not even a closing newline is allowed in the text, so whoever prints it has to add one.
    EXPECT_EQ (parsed.error.find ('\n'), std::string::npos) << parsed.error;
}

// Rows that try a bad value mostly begin with a line that is otherwise complete, such as "--events
// - --seconds 1", so the refusal can be put down to that value. The row with soundCount is one
// past the last sound, since sounds count from 0, and moves along when sounds are added. "1e999"
// is beyond a double and the twenty nines are beyond a 64-bit integer: both must be refused, not
// clamped or wrapped.
INSTANTIATE_TEST_SUITE_P (
    Table, BadCommandLines,
    testing::Values (
        BadLine{{"--events", "-", "--seconds", "1", "--colour", "blue"}, "unknown option '--colour'"},
        BadLine{{"stray"}, "unexpected argument 'stray'"},
        BadLine{{"--events", "-", "--seconds", "1", "--sound", std::to_string (soundCount)}, "--sound"},
        BadLine{{"--events", "-", "--seconds", "1", "--sound", "-1"}, "--sound"},
        BadLine{{"--events", "-", "--seconds", "1", "--sound", "1.5"}, "--sound"},
        BadLine{{"--events", "-", "--seconds", "1", "--rate", "fast"}, "--rate"},
        BadLine{{"--events", "-", "--seconds", "1", "--rate", "0"}, "--rate"},
        BadLine{{"--events", "-", "--seconds", "1", "--rate", "-48000"}, "--rate"},
        BadLine{{"--events", "-", "--seconds", "1", "--rate", "nan"}, "--rate"},
        BadLine{{"--events", "-", "--seconds", "1", "--rate", "48000x"}, "--rate"},
        BadLine{{"--events", "-", "--seconds", "1", "--rate", " 48000"}, "--rate"},
        BadLine{{"--events", "-", "--seconds", "0"}, "--seconds"},
        BadLine{{"--events", "-", "--seconds", "-2"}, "--seconds"},
        BadLine{{"--events", "-", "--seconds", "inf"}, "--seconds"},
        BadLine{{"--events", "-", "--seconds", "1e999"}, "--seconds"},
        BadLine{{"--events", "-", "--seconds", "1", "--block", "0"}, "--block"},
        BadLine{{"--events", "-", "--seconds", "1", "--block", "-4"}, "--block"},
        BadLine{{"--events", "-", "--seconds", "1", "--block", "12.5"}, "--block"},
        BadLine{{"--events", "-", "--seconds", "1", "--block", "99999999999999999999"}, "--block"},
        BadLine{{"--output", "a.wav", "--volume", "1.5"}, "--volume"},
        BadLine{{"--output", "a.wav", "--minutes", "-1"}, "--minutes"},
        BadLine{{"--output", "a.wav", "--bells", "20"}, "--bells must be none, ends, 5, 10 or 15, not '20'"},
        BadLine{{"--output", "a.wav", "--bells", "END"}, "--bells"},
        BadLine{{"--output", "a.wav", "--bells", ""}, "--bells"},
        BadLine{{"--output", "a.wav", "--bells"}, "--bells needs a value"},
        BadLine{{"--output", "a.wav", "--minutes", "ten"}, "--minutes"},
        BadLine{{"--output", "a.wav", "--stop-at", "-1"}, "--stop-at"},
        BadLine{{"--events"}, "--events needs a value"}, BadLine{{"--events="}, "--events needs a file name"},
        BadLine{{"--events", "-"}, "--events alone needs --seconds"},
        BadLine{{"--seconds", "3"}, "nothing to do"},
        BadLine{{"--output", "a.wav", "--minutes", "0"}, "--minutes 0"},
        BadLine{{"--output", "-", "--events", "-", "--seconds", "1"}, "standard output"},
        BadLine{{"--output", "a.aiff"}, "cannot tell the format of 'a.aiff'"},
        BadLine{{"--output", "a.opus", "--bits", "24"}, "--bits is for wav and flac"},
        BadLine{{"--output", "a.mp3", "--bits", "16"}, "--bits is for wav and flac"},
        BadLine{{"--output", "a.flac", "--bits", "32"}, "--bits 32 is WAV only"},
        BadLine{{"--output", "a.wav", "--bits", "8"}, "--bits must be 16, 24 or 32"},
        BadLine{{"--output", "a.wav", "--quality", "5"}, "--quality is for opus, ogg and mp3"},
        BadLine{{"--output", "a.ogg", "--quality", "11"}, "--quality must be a number from 0 to 10"},
        BadLine{{"--output", "a.opus", "--rate", "44100"}, "Ogg Opus is 48000 Hz only"},
        BadLine{{"--output", "-", "--format", "opus", "--rate", "96000"}, "Ogg Opus is 48000 Hz only"},
        BadLine{{"--output", "a.mp3", "--rate", "96000"}, "MP3 takes --rate"},
        BadLine{{"--output", "a.wav", "--format", "flac"}, "--format flac does not match the name 'a.wav'"},
        BadLine{{"--output", "-", "--format", "aiff"}, "--format must be wav, flac, opus, ogg or mp3"},
        BadLine{{"--output", "a.wav", "--loudness", "-80"}, "--loudness"},
        BadLine{{"--output", "a.wav", "--loudness", "-65.5"},
                "--loudness must be a level in LUFS from -65 to -5"},
        BadLine{{"--output", "a.wav", "--loudness", "0"}, "--loudness"},
        BadLine{{"--output", "a.wav", "--loudness", "-0x10"}, "--loudness"},
        BadLine{{"--output", "a.wav", "--loudness", "-1.6e1"}, "--loudness"},
        BadLine{{"--output", "a.wav", "--loudness", "-"}, "--loudness"},
        BadLine{{"--output", "a.wav", "--loudness", "--16"}, "--loudness"},
        BadLine{{"--output", "a.wav", "--loudness", "-1.6.0"}, "--loudness"},
        BadLine{{"--output", "a.wav", "--volume", "0x0.8p0"}, "--volume"},
        BadLine{{"--events", "-", "--seconds", "0x10"}, "--seconds"},
        BadLine{{"--events", "-", "--seconds", "1", "--rate", "4.8e4"}, "--rate"},
        BadLine{{"--output", "a.wav", "--rate", "3999", "--loudness", "-16"}, "--loudness needs --rate 4000"},
        BadLine{{"--output", "a.ogg", "--rate", "200001"}, "Ogg Vorbis takes --rate up to 200000"},
        BadLine{{"--output", "-", "--format", "ogg", "--rate", "768000"},
                "Ogg Vorbis takes --rate up to 200000"},
        BadLine{{"--events", "-", "--seconds", "1", "--loudness", "-16"}, "need --output"},
        BadLine{{"--events", "-", "--seconds", "1", "--format", "wav"}, "need --output"}));

// A command line that is taken, with what it must give for format, bits and quality.
struct FormatCase
{
    std::vector<std::string> arguments;
    AudioFormat format;
    // Compared only when isLossless accepts the format, so the 32 in the opus, ogg and mp3 rows
    // has no effect.
    int bits;
    // Compared in every row: 5.0 is what stays when --quality is not given, for wav and flac as
    // well.
    double quality;
};

// The ending of the name decides, in capitals or not; --format decides where the name gives no
// known ending; with neither, the result is wav. A leading dot (".hidden") or a dot in a folder
// ("dir.flac/session") is no ending. "take.1" passes because --format is given, whereas "a.aiff"
// alone is refused, as is a --format that contradicts a known ending.
TEST (RenderOptions, theFormatFollowsTheNameOrFormatWithEachFormatsOwnDefaults)
{
    const FormatCase cases[] = {
        {{"--output", "a.wav"}, AudioFormat::wav, 32, 5.0},
        {{"--output", "A.WAV"}, AudioFormat::wav, 32, 5.0},
        {{"--output", "a.wav", "--bits", "16"}, AudioFormat::wav, 16, 5.0},
        {{"--output", "a.flac"}, AudioFormat::flac, 24, 5.0},
        {{"--output", "a.flac", "--bits=16"}, AudioFormat::flac, 16, 5.0},
        {{"--output", "a.opus"}, AudioFormat::opus, 32, 5.0},
        {{"--output", "a.ogg", "--quality", "2.5"}, AudioFormat::vorbis, 32, 2.5},
        {{"--output", "a.mp3", "--quality=9", "--rate", "44100"}, AudioFormat::mp3, 32, 9.0},
        {{"--output", "-"}, AudioFormat::wav, 32, 5.0},
        {{"--output", "-", "--format", "flac"}, AudioFormat::flac, 24, 5.0},
        {{"--output", "session", "--format", "MP3"}, AudioFormat::mp3, 32, 5.0},
        {{"--output", ".hidden"}, AudioFormat::wav, 32, 5.0},
        {{"--output", "a.wav", "--format", "wav"}, AudioFormat::wav, 32, 5.0},
        {{"--output", "take.1", "--format", "opus"}, AudioFormat::opus, 32, 5.0},
        {{"--output", "dir.flac/session"}, AudioFormat::wav, 32, 5.0},
    };
    for (const auto& row : cases)
    {
        std::vector<std::string> arguments = row.arguments;
        // Added to each row here, so that the rows show only what bears on the format.
        arguments.insert (arguments.end(), {"--seconds", "1"});
        SCOPED_TRACE (testing::PrintToString (arguments));
        const auto parsed = parse (arguments);
        ASSERT_TRUE (parsed.options) << parsed.error;
        EXPECT_EQ (parsed.options->format, row.format);
        if (isLossless (row.format))
        {
            EXPECT_EQ (parsed.options->bits, row.bits);
        }
        EXPECT_EQ (parsed.options->quality, row.quality);
    }
}

// The value starts with a dash, so the parser has to take the word after --loudness as its value
// and not as another option. Without the option the target stays empty; there is no default level.
TEST (RenderOptions, aLoudnessTargetIsReadInLufs)
{
    const auto parsed = parse ({"--output", "a.opus", "--loudness", "-16"});
    ASSERT_TRUE (parsed.options) << parsed.error;
    EXPECT_EQ (parsed.options->loudness, -16.0);
    EXPECT_FALSE (parse ({"--output", "a.opus"}).options->loudness);
}

// A number may have a minus sign, leading zeros and a point with nothing after it. A second sign,
// an exponent, a hexadecimal prefix or a space inside makes it a refusal, though C's own number
// reading would take some of these.
TEST (RenderOptions, numbersAreReadAsPlainDecimals)
{
    // nullopt marks a text that must be refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"-16", -16.0},        {"-16.5", -16.5},         {"-05.25", -5.25},       {"-10.", -10.0},
        {"+-6", std::nullopt}, {"-1.6e1", std::nullopt}, {"-0x10", std::nullopt}, {"- 16", std::nullopt}};
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        const auto parsed = parse ({"--output", "a.wav", "--loudness", text});
        // Stops the test if a text is taken that should be refused, or the reverse; the value is
        // then compared only for texts that were taken.
        ASSERT_EQ (parsed.options.has_value(), expected.has_value()) << parsed.error;
        if (parsed.options)
        {
            EXPECT_EQ (parsed.options->loudness, expected);
        }
    }
    // A number with no digit before its point is tried on --volume, because the loudness range
    // ends at -5 and would refuse such a value whatever its form.
    ASSERT_TRUE (parse ({"--output", "a.wav", "--volume", ".5"}).options);
    EXPECT_EQ (parse ({"--output", "a.wav", "--volume", ".5"}).options->volume, 0.5f);
}

// The accepted side of limits whose other side is in the table of refusals: Ogg Vorbis takes
// 200000 and not 200001, and a loudness target takes 4000 and not 3999. The last two lines show
// that each limit belongs to its own case: 3999 is fine without a target, and 768000 is fine for
// FLAC.
TEST (RenderOptions, theLimitsOfRateAreTheEncodersAndTheMetersOwn)
{
    EXPECT_TRUE (parse ({"--output", "a.ogg", "--rate", "200000"}).options);
    EXPECT_TRUE (parse ({"--output", "a.wav", "--rate", "4000", "--loudness", "-16"}).options);
    EXPECT_TRUE (parse ({"--output", "a.wav", "--rate", "3999"}).options);
    EXPECT_TRUE (parse ({"--output", "a.flac", "--rate", "768000"}).options);
}

namespace
{

// What the limits test needs to know of an option. The limits themselves are left out, as the test
// reads them from the refusal.
struct NumberOption
{
    std::string name;
    std::vector<std::string> rest; ///< the rest of a command line that takes any value within the limits
    double step;                   ///< how far past a limit a value is refused
    bool helpShowsRange;           ///< as "lowest..highest"
};

/** The number after word in text, as a refusal writes it. */
double numberAfter (const std::string& text, const std::string& word)
{
    // The first match counts, so the word is passed with its spaces: " to " cannot match inside a
    // longer word.
    const auto at = text.find (word);
    EXPECT_NE (at, std::string::npos) << "no '" << word << "' in: " << text;
    // std::stod stops at the first character that is no part of a number: from "from -65 to -5" it
    // reads -65 after " from ". Without a match the result is NaN, which makes the caller's
    // ASSERT_LT fail, since a comparison with NaN is false.
    return at == std::string::npos ? std::nan ("") : std::stod (text.substr (at + word.size()));
}

std::string written (double value)
{
    std::ostringstream text;
    text.precision (12);
    text << value;
    return text.str();
}

} // namespace

// The same limits show in three places: the refusal's words, the values the parser takes, and the
// help. The test reads them from the first and holds the other two to them, so a limit moved in
// all three needs no change here.
TEST (RenderOptions, theLimitsARefusalNamesAreTheLimitsTakenAndTheHelpShows)
{
    // --seconds is part of the line because "--output a.wav --minutes 0" is refused by itself, and
    // the lowest value of --minutes must be taken below.
    const std::vector<std::string> wav{"--output", "a.wav", "--seconds", "1"};
    // --block steps by 1 because it refuses a fraction such as 12.5 wherever the limits lie; a
    // step of 0.001 would not test the limit.
    const NumberOption options[] = {
        {"--minutes", wav, 1.0, false},
        {"--volume", wav, 0.001, true},
        {"--reverb", wav, 0.001, true},
        {"--delay", wav, 0.001, true},
        {"--rate", wav, 0.001, true},
        {"--block", wav, 1.0, true},
        {"--loudness", wav, 0.001, true},
        {"--quality", {"--output", "a.ogg", "--seconds", "1"}, 0.001, false},
    };
    const std::string help = renderUsage();
    for (const auto& option : options)
    {
        SCOPED_TRACE (option.name);
        const auto parseWith = [&option] (const std::string& value)
        {
            std::vector<std::string> arguments = option.rest;
            arguments.insert (arguments.end(), {option.name, value});
            return parse (arguments);
        };
        // "none" is no number for any of these options, so the refusal states the range and ends
        // with ", not 'none'".
        const std::string refusal = parseWith ("none").error;
        const double lowest = numberAfter (refusal, " from ");
        const double highest = numberAfter (refusal, " to ");
        ASSERT_LT (lowest, highest) << refusal;

        // Both limits belong to the range.
        for (const double taken : {lowest, highest})
            EXPECT_TRUE (parseWith (written (taken)).options) << written (taken);
        // A value out of range must get the same sentence as a word that is no number, with only
        // the quoted value changed. For --loudness the part before ", not '" ends in "from -65 to
        // -5", and the first value tried is -65.001.
        for (const double refused : {lowest - option.step, highest + option.step})
            EXPECT_EQ (parseWith (written (refused)).error,
                       refusal.substr (0, refusal.find (", not '")) + ", not '" + written (refused) + "'");

        if (option.helpShowsRange)
        {
            // The line break, the two spaces and the space after the name find the option's own
            // entry, not a mention of it in another option's text.
            const auto entry = help.find ("\n  " + option.name + " ");
            ASSERT_NE (entry, std::string::npos);
            // The entry runs up to the next line that starts an option. The search begins one
            // character on, or it would find this entry again; for the last entry nothing is
            // found, and substr then stops at the end of the help.
            const std::string text = help.substr (entry, help.find ("\n  -", entry + 1) - entry);
            EXPECT_NE (text.find (written (lowest) + ".." + written (highest)), std::string::npos) << text;
        }
    }
}
