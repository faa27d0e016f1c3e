// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ebur128.h>

#include <cstddef>
#include <vector>

/** Integrated loudness (EBU R128) and true peak of a stereo signal, measured with libebur128.

    libebur128's true peak costs as much per sample as rendering the session, so it looks
    only at the stretches that could hold the peak: every stretch whose sample peak is within
    6 dB of the loudest sample so far (a true peak lies at most a few tenths of a dB above
    the samples of audio like ours). A stretch that follows a skipped one is measured with the
    end of the skipped one before it, so that the oversampling filter starts on real audio. */
class LoudnessMeter
{
public:
    /** With keepBlocks, also keeps the energy of every 400 ms gating block, for blockEnergies(). */
    explicit LoudnessMeter (double sampleRate, bool keepBlocks = false);
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** False when libebur128 could not be set up for this rate. */
    bool ready() const { return loudness != nullptr && peaks != nullptr; }

    /** Adds numFrames frames of interleaved left and right samples. */
    void add (const float* frames, int numFrames);

    /** LUFS; minus infinity for silence. */
    double integratedLoudness() const;

    /** dBTP, the louder channel's; minus infinity for silence. */
    double truePeak() const;

    /** The mean-square energy of each gating block so far, those below the gates included. */
    const std::vector<double>& blockEnergies() const { return blocks; }

private:
    ebur128_state* loudness;
    ebur128_state* peaks;
    float loudestSample = 0.0f;
    bool lastStretchSkipped = false;
    std::vector<float> lastFrames; ///< the end of the last stretch, interleaved
    bool keepingBlocks;
    std::size_t framesPerHop;      ///< gating blocks start this far apart, as libebur128 counts them
    std::size_t framesToNextBlock; ///< until libebur128 completes its next block
    std::vector<double> blocks;

    void addToLoudness (const float* frames, std::size_t numFrames);

    void addToPeaks (const float* frames, std::size_t numFrames);
};
