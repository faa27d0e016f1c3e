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
    explicit LoudnessMeter (double sampleRate);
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

private:
    ebur128_state* loudness;
    ebur128_state* peaks;
    float loudestSample = 0.0f;
    bool lastStretchSkipped = false;
    std::vector<float> lastFrames; ///< the end of the last stretch, interleaved

    void addToPeaks (const float* frames, std::size_t numFrames);
};
