// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

class OutputFile;

/** Reads back, through libsndfile, the audio file that a SoundFile has just written into an
    OutputFile: to check that it holds every frame, and to hear what a lossy encoder made. */
class SoundFileReader
{
public:
    /** Opens what file holds so far; on failure returns nullptr with error set to one line. */
    static std::unique_ptr<SoundFileReader> open (const OutputFile& file, std::string& error);

    ~SoundFileReader();
    SoundFileReader (const SoundFileReader&) = delete;
    SoundFileReader& operator= (const SoundFileReader&) = delete;

    /** The number of frames the file says it holds. */
    long long frames() const { return frameCount; }

    /** Reads up to numFrames interleaved stereo frames; returns how many it read, 0 at the end. */
    int read (float* frames, int numFrames);

    struct Source;

private:
    SoundFileReader (std::unique_ptr<Source> source, void* handle, long long frames);

    std::unique_ptr<Source> source;
    void* file;
    long long frameCount;
};
