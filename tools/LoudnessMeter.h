#pragma once

#include <ebur128.h>

/** Integrated loudness (EBU R128) and true peak of a stereo signal, measured with libebur128. */
class LoudnessMeter
{
public:
    explicit LoudnessMeter (double sampleRate);
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** False when libebur128 could not be set up for this rate. */
    bool ready() const { return state != nullptr; }

    /** Adds numFrames frames of interleaved left and right samples. */
    void add (const float* frames, int numFrames);

    /** LUFS; minus infinity for silence. */
    double integratedLoudness() const;

    /** dBTP, the louder channel's; minus infinity for silence. */
    double truePeak() const;

private:
    ebur128_state* state;
};
