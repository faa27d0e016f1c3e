// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RenderOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OutputFile;

/** The most bytes of samples a WAV file can hold: its sizes are 32-bit, and the size of the whole
    file also counts the header and the tags written after the samples. */
constexpr std::uint64_t largestWavDataBytes = 0xffffffffu - (1u << 16);

/** How a stereo audio file is to be encoded, and the tags it carries. */
struct SoundFileSettings
{
    AudioFormat format = AudioFormat::wav;
    int bits = 32;        ///< WAV and FLAC; 32 is float
    double quality = 5.0; ///< Opus, Vorbis and MP3: 0 to 10
    double sampleRate = 48000.0;
    long long frames = 0; ///< the most frames the file will be given
    /** A WAV whose samples would take more bytes than this is written as RF64, the WAV with 64-bit sizes. */
    std::uint64_t largestWavData = largestWavDataBytes;
    std::string title;
    std::string artist;
    std::string software;
};

/** A stereo audio file written through libsndfile into an OutputFile.

    Float samples go to a 32-bit float WAV unchanged. Once the file is complete it is read
    back, and it must hold every frame it was given. For 16 and 24 bits they are
    quantised with TPDF dither from a fixed seed, so the same samples always give
    the same file. */
class SoundFile
{
public:
    /** Starts the file; on failure returns nullptr with error set to one line. */
    static std::unique_ptr<SoundFile> create (OutputFile& target, const SoundFileSettings& settings,
                                              std::string& error);

    /** Whether libsndfile can write this at all, tried on a file that goes nowhere. */
    static bool canEncode (const SoundFileSettings& settings, std::string& error);

    ~SoundFile();
    SoundFile (const SoundFile&) = delete;
    SoundFile& operator= (const SoundFile&) = delete;

    /** Appends numFrames frames of interleaved left and right samples; false once anything failed. */
    bool write (const float* frames, int numFrames);

    /** Completes the file (headers, last pages) and reads it back; false with error set if
        anything failed or the file does not hold every frame. */
    bool finish (std::string& error);

    /** Whether these settings give an RF64 file rather than a WAV. */
    static bool needsRf64 (const SoundFileSettings& settings);

    struct Destination;

private:
    SoundFile (std::unique_ptr<Destination> destination, void* handle, const SoundFileSettings& settings);

    std::unique_ptr<Destination> destination;
    void* file;
    int bits;
    bool pcm;
    long long framesWritten = 0;
    std::uint32_t ditherState = 0x9e3779b9u;
    std::vector<int> quantised;

    int quantise (float sample, double scale, int lowest, int highest);
};
