// SPDX-License-Identifier: GPL-3.0-or-later
// An hour of each sound through the session engine, untimed, then a stop, at 48 kHz in blocks of
// 512 samples, as a device would ask for it. What a long run could spoil shows up by comparing
// ten-minute windows: bad samples, a peak above the gain law, a creeping DC offset, notes that stop
// coming at the designed rhythm, and blocks that grow more expensive (denormals, state drifting).

#include "engine/MeditationEngine.h"
#include "engine/Sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;
constexpr double windowSeconds = 600.0;
constexpr int windowCount = 6;
constexpr auto blocksPerWindow = static_cast<int> (windowSeconds * sampleRate / blockSize);
constexpr float volume = 0.5f;

// The output is gain x tanh(signal) with a gain of at most 0.55 x volume, and |tanh| < 1.
constexpr float peakLimit = 0.55f * volume;

// A release falls due every 4 pattern steps of 5/6 s (tempo 36, two sixteenths a step), and with
// bounce 0 every release sounds exactly once. Releases fall on the window starts, so each window
// holds 180 of them; one note may cross each window edge, depending on how long its object takes
// from the tank to the plate.
constexpr double releaseSeconds = 4.0 * (15.0 / 36.0) * 2.0;
// NOLINTNEXTLINE(bugprone-incorrect-roundings): the quotient is positive, so this rounds to the nearest.
constexpr int designedNotesPerWindow = static_cast<int> (windowSeconds / releaseSeconds + 0.5);
constexpr int noteSlack = 1;

// Nothing in the path makes DC: the oscillators are symmetric, the filter, delay and reverb are
// linear and tanh is odd. Over ten minutes a zero-mean signal averages to well under 1e-4, so a mean
// of 1e-3 (-60 dBFS, still inaudible and harmless to a speaker) can only be an offset building up.
constexpr double dcLimit = 1e-3;

// The music is stationary: the same rhythm, the same range of notes, the same chain. Its level
// over ten minutes may wander with the notes drawn, but not by half.
constexpr double levelDropLimit = 0.5;

// Denormals and drifting state only ever make blocks dearer, and show as far more than 10 %.
constexpr double costGrowthLimit = 1.10;

// What else the machine does (other tests, clock changes) moves the cost of a block by more than
// that. So every fourth block of the session comes right after a block of a young session, one
// restarted every minute of its own, and the session's cost is taken as its ratio to the young
// block's: the two are measured at the same moment and in the same state of the caches.
constexpr int youngEvery = 4;
constexpr auto youngLifetimeBlocks = static_cast<int> (60.0 * sampleRate / blockSize);

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1e-9;
}

double median (std::vector<double> values)
{
    auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

struct WindowFigures
{
    float peak = 0.0f;
    std::array<double, channels> sum{};
    double sumOfSquares = 0.0;
    long long samples = 0;
    int notes = 0;
    std::vector<double> blockCosts;
    std::vector<double> youngBlockCosts;
    std::vector<double> costRatios;

    double mean (int channel) const
    {
        return sum[static_cast<std::size_t> (channel)] / static_cast<double> (samples);
    }
    double rms() const { return std::sqrt (sumOfSquares / static_cast<double> (samples * channels)); }
    double relativeCost() const { return median (costRatios); }
};

/** A sound's name as a test name: "Still water" gives "StillWater". */
std::string soundTestName (int sound)
{
    std::string name;
    bool capital = true;
    for (const char* c = SOUNDS[static_cast<std::size_t> (sound)].name; *c != '\0'; ++c)
    {
        if (*c == ' ')
        {
            capital = true;
            continue;
        }
        name += capital ? static_cast<char> (std::toupper (static_cast<unsigned char> (*c))) : *c;
        capital = false;
    }
    return name;
}

/** Counts the notes the engine plays. */
struct NoteCounter : NoteListener
{
    int notes = 0;
    void noteSounded (int, int, double) override { ++notes; }
};

class LongSession : public testing::TestWithParam<int>
{
protected:
    MeditationEngine engine;
    juce::AudioBuffer<float> buffer{channels, blockSize};
    long long blocksRendered = 0;
    long long badSamples = 0;

    MeditationEngine young;
    juce::AudioBuffer<float> youngBuffer{channels, blockSize};
    int youngAge = 0;

    NoteCounter playedNotes;

    static void startSession (MeditationEngine& session)
    {
        session.prepareToPlay (blockSize, sampleRate);
        session.sound.store (GetParam());
        session.minutes.store (0);
        session.volume.store (volume);
        session.command.store (MeditationEngine::start);
    }

    void SetUp() override
    {
        engine.setNoteListener (&playedNotes);
        startSession (engine);
        startSession (young);
    }

    void renderBlock (WindowFigures& figures)
    {
        const bool paired = ++blocksRendered % youngEvery == 0;
        double youngCost = 0.0;
        if (paired)
        {
            if (++youngAge == youngLifetimeBlocks)
            {
                young.command.store (MeditationEngine::start);
                youngAge = 0;
            }
            const double youngBefore = threadCpuSeconds();
            young.process (youngBuffer);
            youngCost = threadCpuSeconds() - youngBefore;
            figures.youngBlockCosts.push_back (youngCost);
        }

        const int notesBefore = playedNotes.notes;
        const double before = threadCpuSeconds();
        engine.process (buffer);
        const double cost = threadCpuSeconds() - before;
        figures.notes += playedNotes.notes - notesBefore;
        figures.blockCosts.push_back (cost);
        if (paired)
            figures.costRatios.push_back (cost / youngCost);

        for (int channel = 0; channel < channels; ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = samples[i];
                if (!std::isfinite (sample))
                {
                    ++badSamples;
                    continue;
                }
                figures.peak = std::max (figures.peak, std::abs (sample));
                figures.sum[static_cast<std::size_t> (channel)] += static_cast<double> (sample);
                figures.sumOfSquares += static_cast<double> (sample) * static_cast<double> (sample);
            }
        }
        figures.samples += blockSize;
    }
};

TEST_P (LongSession, anHourPlaysCleanlyAtTheDesignedRhythmAndCostsTheSameToTheEndThenAStopFadesItOut)
{
    std::array<WindowFigures, windowCount> windows;
    for (auto& window : windows)
    {
        window.blockCosts.reserve (static_cast<std::size_t> (blocksPerWindow));
        window.youngBlockCosts.reserve (static_cast<std::size_t> (blocksPerWindow / youngEvery) + 1);
        window.costRatios.reserve (static_cast<std::size_t> (blocksPerWindow / youngEvery) + 1);
        for (int block = 0; block < blocksPerWindow; ++block)
            renderBlock (window);
    }
    EXPECT_EQ (engine.sessionState.load(), MeditationEngine::running) << "an untimed session runs on";

    engine.command.store (MeditationEngine::stop);
    // The fade lasts 3 s of samples from the block that takes the command, plus the sample that ends it.
    constexpr int fadeBlocks = static_cast<int> ((3.0 * sampleRate + 1.0 + blockSize - 1.0) / blockSize);
    WindowFigures fade;
    int blocks = 0;
    while (engine.sessionState.load() != MeditationEngine::idle && blocks <= fadeBlocks)
    {
        renderBlock (fade);
        ++blocks;
    }
    WindowFigures after;
    renderBlock (after);

    std::printf ("%s, volume %.2f. Per window: peak, DC left, DC right, RMS, notes, median block cost (us), "
                 "the same for the young session, median ratio of paired blocks\n",
                 soundTestName (GetParam()).c_str(), static_cast<double> (volume));
    for (std::size_t w = 0; w < windows.size(); ++w)
    {
        const auto& window = windows[w];
        std::printf ("  %2zu-%2zu min  %.4f  %+.2e  %+.2e  %.4f  %3d  %6.1f  %6.1f  %.3f\n", w * 10,
                     w * 10 + 10, static_cast<double> (window.peak), window.mean (0), window.mean (1),
                     window.rms(), window.notes, median (window.blockCosts) * 1e6,
                     median (window.youngBlockCosts) * 1e6, window.relativeCost());
    }
    const double growth = windows.back().relativeCost() / windows.front().relativeCost();
    std::printf ("  cost ratio, last window / first: %.3f; the stop ended the session after %d blocks\n",
                 growth, blocks);

    EXPECT_EQ (badSamples, 0) << "NaN or infinite samples";
    for (std::size_t w = 0; w < windows.size(); ++w)
    {
        const auto& window = windows[w];
        SCOPED_TRACE ("window from minute " + std::to_string (w * 10));
        EXPECT_LE (window.peak, peakLimit);
        EXPECT_LT (std::abs (window.mean (0)), dcLimit);
        EXPECT_LT (std::abs (window.mean (1)), dcLimit);
        EXPECT_NEAR (window.notes, designedNotesPerWindow, noteSlack);
        EXPECT_GE (window.rms(), levelDropLimit * windows.front().rms());
    }
    EXPECT_LE (growth, costGrowthLimit) << "the last ten minutes cost more per block than the first";

    EXPECT_EQ (engine.sessionState.load(), MeditationEngine::idle);
    EXPECT_EQ (blocks, fadeBlocks);
    EXPECT_LE (fade.peak, peakLimit);
    EXPECT_EQ (after.peak, 0.0f) << "silence once the session has ended";
}

INSTANTIATE_TEST_SUITE_P (EverySound, LongSession, testing::Range (0, soundCount),
                          [] (const testing::TestParamInfo<int>& row) { return soundTestName (row.param); });

} // namespace
