// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"
#include "SoundFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The text expected from ffprobe spells this rate out, so the two change together.
constexpr int sampleRate = 48000;
// The limits of the cases are set against this length. With the limit injected, 0.625 s of sound
// is enough to reach RF64, instead of four gibibytes.
constexpr long long framesWritten = 30000;

/** What a command prints on standard output, its last newline taken off. */
std::string outputOf (const std::string& command)
{
    // Only standard output is caught; a command that should show its errors redirects them itself.
    // If the pipe cannot be opened, the text stays empty.
    std::string text;
    if (FILE* pipe = ::popen (command.c_str(), "r"))
    {
        char chunk[256];
        while (std::fgets (chunk, sizeof (chunk), pipe) != nullptr)
            text += chunk;
        ::pclose (pipe);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Quotes a path for the shell. It must hold no single quote itself, which is so for the names
// built here.
std::string quoted (const fs::path& path)
{
    return "'" + path.string() + "'";
}

std::string firstFourBytes (const fs::path& path)
{
    std::ifstream file (path, std::ios::binary);
    // Starts as four zero bytes, so a missing or empty file cannot match "RIFF" or "RF64".
    std::string magic (4, '\0');
    file.read (magic.data(), 4);
    return magic;
}

struct ContainerCase
{
    int bits;
    long long largestWavDataFrames; ///< the injected limit, in frames of this width
    const char* magic;
};

class SoundFileContainer : public testing::TestWithParam<ContainerCase>
{
protected:
    fs::path folder;

    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X's, so this must be an array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/quenari-soundfile-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override { fs::remove_all (folder); }

    /** A quiet two-tone stereo signal, written through SoundFile with the limit of this case. */
    fs::path write (const ContainerCase& row)
    {
        fs::path path = folder / ("session-" + std::to_string (row.bits) + ".wav");
        std::string error;
        auto target = OutputFile::open (path.string(), error);
        // ASSERT cannot be used in a function that returns a value, so failures here are recorded
        // with EXPECT and followed by an early return.
        EXPECT_NE (target, nullptr) << error;
        if (target == nullptr)
            return path;

        SoundFileSettings settings;
        settings.bits = row.bits;
        settings.sampleRate = sampleRate;
        settings.frames = framesWritten;
        settings.title = "Warm light, 1 minute";
        settings.artist = "Quenari";
        // Frames into bytes, for two channels: 30000 frames of 24 bits are 180000 bytes, and one
        // frame fewer is 179994.
        settings.largestWavData = static_cast<std::uint64_t> (row.largestWavDataFrames * 2 * row.bits / 8);
        auto sound = SoundFile::create (*target, settings, error);
        EXPECT_NE (sound, nullptr) << error;
        if (sound == nullptr)
            return path;

        std::vector<float> frames (static_cast<std::size_t> (framesWritten) * 2);
        // Left and right alternate in the buffer, 440 Hz at the even places and 660 Hz at the odd
        // ones.
        for (std::size_t i = 0; i < frames.size() / 2; ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            frames[2 * i] = static_cast<float> (0.25 * std::sin (2.0 * M_PI * 440.0 * t));
            frames[2 * i + 1] = static_cast<float> (0.25 * std::sin (2.0 * M_PI * 660.0 * t));
        }
        EXPECT_TRUE (sound->write (frames.data(), static_cast<int> (framesWritten)));
        // The sound writes into the target, so it is finished before the target is committed.
        EXPECT_TRUE (sound->finish (error)) << error;
        EXPECT_TRUE (target->commit (error)) << error;
        return path;
    }
};

} // namespace

TEST_P (SoundFileContainer, aWavThatWouldOverflowIsWrittenAsRf64ThatReadersReadWhole)
{
    const ContainerCase& row = GetParam();
    const fs::path path = write (row);
    // The path comes back even when writing failed, so the test stops here before it runs the
    // other programs.
    ASSERT_TRUE (fs::exists (path));
    EXPECT_EQ (firstFourBytes (path), row.magic);

    // Two readers that share no code with libsndfile, each reading every sample.
    EXPECT_EQ (
        outputOf ("ffprobe -v error -count_packets -show_entries stream=duration_ts,channels,sample_rate "
                  "-of default=nw=1 " +
                  quoted (path)),
        "sample_rate=48000\nchannels=2\nduration_ts=" + std::to_string (framesWritten));
    // Every sample comes out as a 4-byte float whatever the file's width, so each case expects
    // 240000 bytes.
    EXPECT_EQ (outputOf ("sox " + quoted (path) + " -t raw -e floating-point -b 32 - 2>&1 | wc -c"),
               std::to_string (framesWritten * 2 * 4));
    EXPECT_EQ (outputOf ("soxi -s " + quoted (path) + " 2>&1"), std::to_string (framesWritten));
    // The order of the redirections matters: errors go to the pipe first, then normal output is
    // dropped, so only warnings are left to compare.
    EXPECT_EQ (outputOf ("sox --i " + quoted (path) + " 2>&1 >/dev/null"), "") << "sox warns";
    // The tags are kept, whichever the container.
    EXPECT_EQ (
        outputOf ("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 " + quoted (path)),
        "Warm light, 1 minute");
}

// Gives names such as "24bitsRF64", unique because no width and container occur together twice.
std::string containerCaseName (const testing::TestParamInfo<ContainerCase>& row)
{
    return std::to_string (row.param.bits) + "bits" + row.param.magic;
}

// Each width has a limit that the sound just fits, which stays RIFF, and one it exceeds: by a
// single frame at 32 and 24 bits, by nearly the whole sound at 16.
INSTANTIATE_TEST_SUITE_P (
    EveryWidth, SoundFileContainer,
    testing::Values (ContainerCase{32, framesWritten, "RIFF"}, ContainerCase{32, framesWritten - 1, "RF64"},
                     ContainerCase{24, framesWritten, "RIFF"}, ContainerCase{24, framesWritten - 1, "RF64"},
                     ContainerCase{16, framesWritten, "RIFF"}, ContainerCase{16, 1, "RF64"}),
    containerCaseName);

// Works on the settings alone and writes no file, so sizes near four gibibytes cost nothing.
TEST (SoundFile, theLargestWavHoldsFourGibibytesLessRoomForItsHeaderAndTags)
{
    SoundFileSettings settings;
    const auto fourGibibytes = std::uint64_t{1} << 32;
    for (const int bits : {32, 24, 16})
    {
        SCOPED_TRACE (bits);
        settings.bits = bits;
        const auto bytesPerFrame = static_cast<std::uint64_t> (2 * bits / 8);
        // The division rounds down to the last whole frame that fits, so one more frame must tip
        // it over.
        settings.frames = static_cast<long long> (largestWavDataBytes / bytesPerFrame);
        EXPECT_FALSE (SoundFile::needsRf64 (settings));
        settings.frames += 1;
        EXPECT_TRUE (SoundFile::needsRf64 (settings));
        // The switch comes while the samples alone are still under four gibibytes, which leaves
        // the room for header and tags.
        EXPECT_LT (static_cast<std::uint64_t> (settings.frames) * bytesPerFrame, fourGibibytes);
    }
    // The frame count is still the one that needed RF64 as a WAV; for FLAC it makes no difference.
    settings.format = AudioFormat::flac;
    EXPECT_FALSE (SoundFile::needsRf64 (settings));
}
