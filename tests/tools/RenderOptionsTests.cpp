/*
 * Feeds argument lists to parseRenderOptions and reads back a result that holds either the
 * filled-in options or an error text. Three tests take accepted command lines: one that leaves the
 * defaults alone, one that sets options in both spellings, and the help and version switches.
 * Refused command lines are rows of BadLine, which one parameterised test runs one at a time. A
 * new refusal therefore needs a row in the table, not a test of its own.
 */
#include "RenderOptions.h"

#include <gtest/gtest.h>

namespace
{

ParsedOptions parse (std::vector<std::string> arguments)
{
    return parseRenderOptions (arguments);
}

struct BadLine
{
    std::vector<std::string> arguments;
    // A fragment the error must contain, not the whole message, so a row with just "--rate" leaves
    // the wording free as long as the option is named.
    std::string mentions;
};

class BadCommandLines : public testing::TestWithParam<BadLine>
{
};

} // namespace

TEST (RenderOptions, theDefaultsAreTheEnginesOwn)
{
    const auto parsed = parse ({"--output", "out.wav"});
    // ASSERT rather than EXPECT: it ends the test before the next line dereferences options that a
    // refused line leaves empty.
    ASSERT_TRUE (parsed.options) << parsed.error;
    const RenderOptions& options = *parsed.options;
    EXPECT_EQ (options.outputPath, "out.wav");
    EXPECT_EQ (options.sound, 0);
    EXPECT_EQ (options.minutes, 10);
    EXPECT_EQ (options.volume, 0.5f);
    EXPECT_EQ (options.reverb, 0.6f);
    EXPECT_EQ (options.delay, 0.18f);
    EXPECT_EQ (options.sampleRate, 48000.0);
    EXPECT_EQ (options.blockSize, 512);
    // Both must be unset, which is not the same as holding zero.
    EXPECT_FALSE (options.seconds);
    EXPECT_FALSE (options.stopAt);
}

TEST (RenderOptions, everyOptionIsReadWithItsValueAfterASpaceOrAnEqualsSign)
{
    // The lone "-" is read as the value of --events although it starts with a dash. Minutes of 0
    // pass here, where --events and --seconds are given too, while the table refuses them beside
    // --output alone.
    const auto parsed = parse ({"--events", "-", "--sound=2", "--seconds", "12.5", "--rate=44100", "--block",
                                "37", "--output=a.wav", "--minutes", "0", "--stop-at=3", "--volume", "1",
                                "--reverb=0", "--delay", "0.25"});
    ASSERT_TRUE (parsed.options) << parsed.error;
    const RenderOptions& options = *parsed.options;
    EXPECT_EQ (options.eventsPath, "-");
    EXPECT_EQ (options.outputPath, "a.wav");
    EXPECT_EQ (options.sound, 2);
    // An empty optional is unequal to every number, so this checks that a value was stored as well
    // as which one.
    EXPECT_EQ (options.seconds, 12.5);
    EXPECT_EQ (options.sampleRate, 44100.0);
    EXPECT_EQ (options.blockSize, 37);
    EXPECT_EQ (options.minutes, 0);
    EXPECT_EQ (options.stopAt, 3.0);
    EXPECT_EQ (options.volume, 1.0f);
    EXPECT_EQ (options.reverb, 0.0f);
    EXPECT_EQ (options.delay, 0.25f);
}

TEST (RenderOptions, helpAndVersionNeedNothingElse)
{
    // No --output or --events is given, so these switches must be accepted ahead of the "nothing
    // to do" refusal that a lone --seconds 3 meets.
    EXPECT_TRUE (parse ({"--help"}).options->showHelp);
    EXPECT_TRUE (parse ({"-h"}).options->showHelp);
    EXPECT_TRUE (parse ({"--version"}).options->showVersion);
}

TEST_P (BadCommandLines, areRefusedWithOneLineNamingTheProblem)
{
    const auto parsed = parse (GetParam().arguments);
    EXPECT_FALSE (parsed.options);
    EXPECT_NE (parsed.error.find (GetParam().mentions), std::string::npos) << parsed.error;
    EXPECT_EQ (parsed.error.find ('\n'), std::string::npos) << parsed.error;
}

// Most rows start with "--events - --seconds 1", so that the option after it is the one at fault.
// The number rows aim at gaps in simple parsing: "48000x" has a valid start, " 48000" has a
// leading space that strtod would skip, nan slips past a plain "<= 0" test because it compares
// false, 1e999 is too large for a double, and the twenty nines of --block are too large for 64
// bits. The last rows combine options that are well formed one by one but make no usable command
// together.
INSTANTIATE_TEST_SUITE_P (
    Table, BadCommandLines,
    testing::Values (
        BadLine{{"--events", "-", "--seconds", "1", "--colour", "blue"}, "unknown option '--colour'"},
        BadLine{{"stray"}, "unexpected argument 'stray'"},
        BadLine{{"--events", "-", "--seconds", "1", "--sound", "3"}, "--sound"},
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
        BadLine{{"--output", "a.wav", "--minutes", "ten"}, "--minutes"},
        BadLine{{"--output", "a.wav", "--stop-at", "-1"}, "--stop-at"},
        BadLine{{"--events"}, "--events needs a value"}, BadLine{{"--events="}, "--events needs a file name"},
        BadLine{{"--events", "-"}, "--events alone needs --seconds"},
        BadLine{{"--seconds", "3"}, "nothing to do"},
        BadLine{{"--output", "a.wav", "--minutes", "0"}, "--minutes 0"},
        BadLine{{"--output", "-", "--events", "-", "--seconds", "1"}, "standard output"}));
