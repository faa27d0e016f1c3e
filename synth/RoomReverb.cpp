// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/RoomReverb.h"

#include <algorithm>

namespace velm
{

namespace
{

// Freeverb's line lengths at 44.1 kHz; the right side's are longer by the stereo spread.
constexpr std::array<int, 8> combTunings{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> allPassTunings{556, 441, 341, 225};
constexpr int stereoSpread = 23;
constexpr double glideSeconds = 0.01;

/** A line of tuning samples at 44.1 kHz scaled to a rate, in integers as JUCE scales it; at least one
    sample, where JUCE would divide by zero. */
std::size_t lineLength (int rate, int tuning)
{
    // At 48 kHz a tuning of 1116 gives 53568000 / 44100, cut to 1214 samples. The product is an
    // int: with the longest tuning, 1617 + 23, it fits for rates up to 1309441.
    return static_cast<std::size_t> (std::max ((rate * tuning) / 44100, 1));
}

/** Rounds a value to a multiple of 0.1's spacing, which flushes a denormal to zero; JUCE does this to
    every value its reverb stores on Intel machines, and so the same values are stored here. */
template <typename Value>
Value undenormalised (Value x) noexcept
{
    // The two steps must stay separate and in this order: fast-math could cancel them. For a
    // float, 1e-20 + 0.1f rounds to 0.1f, and taking 0.1f away leaves exactly 0.
    x += 0.1f;
    x -= 0.1f;
    return x;
}

std::size_t nextIndex (std::size_t index, std::size_t size) noexcept
{
    // Needs a size of at least 1, which lineLength() ensures; a line of one sample stays at index
    // 0.
    return index + 1 == size ? 0 : index + 1;
}

bool isFrozen (float freezeMode) noexcept
{
    return freezeMode >= 0.5f;
}

/** Sizes a delay line and clears it; as in JUCE, a line that keeps its size keeps its position. */
void sizeLine (std::vector<float>& line, std::size_t& index, std::size_t size)
{
    if (size != line.size())
    {
        // The old index could lie beyond the end of a shorter line, so it starts again at 0.
        line.assign (size, 0.0f);
        index = 0;
    }
    std::fill (line.begin(), line.end(), 0.0f);
}

} // namespace

RoomReverb::RoomReverb()
{
    setParameters (Parameters());
    // This gives the delay lines their sizes; on an empty line nextIndex() would not wrap.
    setSampleRate (44100.0);
}

void RoomReverb::setSampleRate (double sampleRate)
{
    // The line lengths use the rate without its fraction, while the smoothers below get it whole.
    const auto rate = static_cast<int> (sampleRate);

    for (std::size_t side = 0; side < 2; ++side)
    {
        const int spread = side == 0 ? 0 : stereoSpread;

        for (std::size_t i = 0; i < combsPerSide; ++i)
        {
            // Each group holds the combs of one side, one per lane. With four lanes, comb 5 of the
            // right side is group 1 * 2 + 5 / 4 = 3, lane 1.
            auto& group = combGroups[side * 2 + i / lanes];
            sizeLine (group.lines[i % lanes], group.index[i % lanes],
                      lineLength (rate, combTunings[i] + spread));
            // The damping filter's memory is cleared with the line, or old sound would feed back
            // into it.
            group.last[i % lanes] = 0.0f;
        }

        for (std::size_t i = 0; i < allPassCount; ++i)
        {
            auto& allPass = allPasses[side][i];
            sizeLine (allPass.buffer, allPass.index, lineLength (rate, allPassTunings[i] + spread));
        }
    }

    for (auto* smoother : {&damping, &feedback, &dryGain, &wetGain1, &wetGain2})
        smoother->reset (sampleRate, glideSeconds);
}

void RoomReverb::setParameters (const Parameters& newParameters)
{
    const float wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue (newParameters.dryLevel * 2.0f);
    // The two wet gains add up to wet. Width 1 gives wet and 0, so each side keeps its own reverb;
    // width 0 gives half of wet twice, so both sides get the same mix.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // The input gain changes at once, without a glide; at 0 no new sound enters the combs.
    gain = isFrozen (newParameters.freezeMode) ? 0.0f : 0.015f;
    parameters = newParameters;

    if (isFrozen (parameters.freezeMode))
    {
        // With no damping and a feedback of 1, each comb writes back what it read, so the held
        // sound neither darkens nor decays.
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * 0.4f);
        // A room size from 0 to 1 maps to a feedback from 0.7 to 0.98, below 1 so that the tail
        // dies away; 0.5 gives 0.84.
        feedback.setTargetValue (parameters.roomSize * 0.28f + 0.7f);
    }
}

// Silences the tail but keeps the line sizes, the positions in them, the parameters and the
// smoothers.
void RoomReverb::reset()
{
    for (auto& group : combGroups)
    {
        for (auto& line : group.lines)
            std::fill (line.begin(), line.end(), 0.0f);
        group.last = Lanes{};
    }

    for (auto& side : allPasses)
        for (auto& allPass : side)
            std::fill (allPass.buffer.begin(), allPass.buffer.end(), 0.0f);
}

void RoomReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    // The work arrays hold one stretch, so longer blocks are cut up; the filter state carries over
    // between stretches. A count of zero or less does nothing.
    for (std::size_t done = 0; done < static_cast<std::size_t> (std::max (numSamples, 0)); done += stretch)
    {
        const std::size_t count = std::min (stretch, static_cast<std::size_t> (numSamples) - done);
        processStretch (left + done, right + done, count);
    }
}

void RoomReverb::processStretch (float* left, float* right, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // Both sides feed all the combs with the same mono sum. left and right stay untouched
        // until the final mix, which still needs them as the dry signal.
        inputs[i] = (left[i] + right[i]) * gain;
        // Each smoother advances once per sample here and the groups share the stored values;
        // advancing it inside runCombs() would make the glide run once per group.
        damps[i] = damping.getNextValue();
        feedbacks[i] = feedback.getNextValue();
    }

    for (std::size_t g = 0; g < groupCount; ++g)
        runCombs (combGroups[g], combOutputs[g], count);

    // Each side sums its combs in order, from 0, as JUCE does.
    for (std::size_t side = 0; side < 2; ++side)
    {
        const auto& firstHalf = combOutputs[side * 2];
        const auto& secondHalf = combOutputs[side * 2 + 1];
        for (std::size_t i = 0; i < count; ++i)
        {
            // Float addition rounds at each step, so another order of summing could change the
            // last bits.
            float sum = 0.0f;
            for (std::size_t k = 0; k < lanes; ++k)
                sum += firstHalf[i][k];
            for (std::size_t k = 0; k < lanes; ++k)
                sum += secondHalf[i][k];
            sums[side][i] = sum;
        }

        // The all-passes run in series, each one rewriting the side's sums for the next.
        for (auto& allPass : allPasses[side])
            runAllPass (allPass, sums[side].data(), count);
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        const float outL = sums[0][i];
        const float outR = sums[1][i];
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        // outL and outR were copied out first and each line reads only its own dry sample, so
        // writing left[i] does not disturb right[i].
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

void RoomReverb::runCombs (CombGroup& group, std::array<Lanes, stretch>& outputs, std::size_t count) noexcept
{
    std::array<float*, lanes> lines{};
    std::array<std::size_t, lanes> sizes{};
    // index and last are worked on as local copies and must be written back after the loop, or the
    // next stretch would start from the old state.
    std::array<std::size_t, lanes> index = group.index;
    for (std::size_t k = 0; k < lanes; ++k)
    {
        lines[k] = group.lines[k].data();
        sizes[k] = group.lines[k].size();
    }
    Lanes last = group.last;

    for (std::size_t i = 0; i < count; ++i)
    {
        const float damp = damps[i];
        const float take = 1.0f - damp;
        const Lanes keeps{damp, damp, damp, damp};
        const Lanes takes{take, take, take, take};
        const Lanes feedbackLevels{feedbacks[i], feedbacks[i], feedbacks[i], feedbacks[i]};
        const Lanes input{inputs[i], inputs[i], inputs[i], inputs[i]};

        Lanes output{};
        for (std::size_t k = 0; k < lanes; ++k)
            output[k] = lines[k][index[k]];

        // A one-pole low-pass in the feedback path: at a damp of 0.25 the new value is 0.75 of the
        // output plus 0.25 of the previous one.
        last = undenormalised ((output * takes) + (last * keeps));
        const Lanes stored = undenormalised (input + (last * feedbackLevels));

        for (std::size_t k = 0; k < lanes; ++k)
        {
            // Written where the sample was just read, so it comes back after exactly one line
            // length.
            lines[k][index[k]] = stored[k];
            index[k] = nextIndex (index[k], sizes[k]);
        }
        // What leaves the comb is the delayed sample itself, before damping.
        outputs[i] = output;
    }

    group.index = index;
    group.last = last;
}

void RoomReverb::runAllPass (AllPassFilter& allPass, float* signal, std::size_t count) noexcept
{
    float* const buffer = allPass.buffer.data();
    const std::size_t size = allPass.buffer.size();
    std::size_t index = allPass.index;

    for (std::size_t i = 0; i < count; ++i)
    {
        const float input = signal[i];
        const float bufferedValue = buffer[index];
        // An input of 1 into a cleared line gives -1 at once and stores about 1; one line length
        // later, with silence coming in, about 1 comes out and about 0.5 is stored.
        buffer[index] = undenormalised (input + (bufferedValue * 0.5f));
        index = nextIndex (index, size);
        signal[i] = bufferedValue - input;
    }

    allPass.index = index;
}

} // namespace velm
