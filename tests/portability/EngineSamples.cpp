// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a whole timed session of one sound to standard output as raw little-endian 32-bit float
// stereo frames, played by the engine block by block as quenari-render plays it with its default
// options: the smallest program that shows whether another machine computes the same samples.
//
// Usage: engine_samples SOUND MINUTES

#include "engine/MeditationEngine.h"
#include "engine/SessionDefaults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fputs ("usage: engine_samples SOUND MINUTES\n", stderr);
        return 2;
    }

    constexpr int sampleRate = 48000;
    constexpr int blockSize = 512;

    MeditationEngine engine;
    engine.sound.store (std::atoi (argv[1]));
    engine.minutes.store (std::atoi (argv[2]));
    engine.volume.store (session_defaults::volume);
    engine.reverb.store (session_defaults::reverb);
    engine.delay.store (session_defaults::delay);
    engine.prepareToPlay (blockSize, sampleRate);
    engine.command.store (MeditationEngine::start);

    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<float> frames (2 * static_cast<std::size_t> (blockSize));
    const long long sessionFrames = static_cast<long long> (engine.minutes.load()) * 60 * sampleRate;

    for (long long written = 0; written < sessionFrames; written += blockSize)
    {
        engine.process (block);
        const auto length =
            static_cast<std::size_t> (std::min<long long> (blockSize, sessionFrames - written));

        for (std::size_t i = 0; i < length; ++i)
        {
            frames[2 * i] = block.getSample (0, static_cast<int> (i));
            frames[2 * i + 1] = block.getSample (1, static_cast<int> (i));
        }

        if (std::fwrite (frames.data(), sizeof (float), 2 * length, stdout) != 2 * length)
            return 1;
    }
    return 0;
}
