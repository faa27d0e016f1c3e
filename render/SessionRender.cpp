// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionRender.h"

#include "AudioPipeline.h"
#include "CeilingSearch.h"
#include "EnginePipeline.h"
#include "EventTimeline.h"
#include "LoudnessGain.h"
#include "LoudnessMeter.h"
#include "OutputFile.h"
#include "SoundFileReader.h"
#include "engine/MeditationEngine.h"
#include "engine/SessionDefaults.h"
#include "engine/Sounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace
{

// How far below the ceiling a peak-bound gain aims, for the rounding of the gained samples.
constexpr double truePeakMargin = 0.05;

long long samplesIn (double seconds, double sampleRate)
{
    return static_cast<long long> (std::ceil (seconds * sampleRate));
}

bool sessionHasEnded (int state)
{
    return state == MeditationEngine::complete || state == MeditationEngine::idle;
}

std::string sessionTitle (const RenderOptions& options)
{
    const std::string name = soundAt (options.sound).name;
    if (options.minutes == 0)
        return name + ", no time limit";
    return name + ", " + std::to_string (options.minutes) + (options.minutes == 1 ? " minute" : " minutes");
}

/** Where one pass of the session goes. Any of them may be null. */
struct PassTargets
{
    float gain = 1.0f;
    SoundFile* sound = nullptr;
    OutputFile* soundTarget = nullptr;
    LoudnessMeter* meter = nullptr;
    OutputFile* events = nullptr;
};

struct PassResult
{
    long long rendered = 0;
    int finalState = 0;
    float peak = 0.0f;
};

/** Plays the session once from the start, block by block, as a device would ask for it. */
bool playSession (const RenderOptions& options, bool withAudio, const PassTargets& targets,
                  const std::function<void (long long)>& afterBlock, PassResult& result, std::string& error)
{
    const double rate = options.sampleRate;
    const int blockSize = options.blockSize;
    const long long limit = options.seconds ? samplesIn (*options.seconds, rate) : -1;

    std::unique_ptr<MeditationEngine> engine;
    if (withAudio)
    {
        engine = std::make_unique<MeditationEngine>();
        engine->sound.store (options.sound);
        engine->minutes.store (options.minutes);
        engine->bells.store (options.bells);
        engine->volume.store (options.volume);
        engine->reverb.store (options.reverb);
        engine->delay.store (options.delay);
        engine->prepareToPlay (blockSize, rate);
        engine->command.store (MeditationEngine::start);
    }

    // The notes come from the engine when it plays; without audio, from the same voice without the synth.
    std::unique_ptr<EventTimeline> timeline;
    std::unique_ptr<SessionVoice> notesOnly;
    if (targets.events != nullptr)
    {
        if (!targets.events->write (EventTimeline::header()))
        {
            error = targets.events->failureMessage();
            return false;
        }
        if (engine == nullptr)
        {
            timeline = std::make_unique<EventTimeline> (rate);
            notesOnly = std::make_unique<SessionVoice>();
            notesOnly->prepare (rate, blockSize);
        }
    }

    // The engine's work is split over two cores: the voice of the blocks ahead, and the rest.
    std::unique_ptr<EnginePipeline> enginePipeline;
    if (engine != nullptr)
        enginePipeline = std::make_unique<EnginePipeline> (*engine, blockSize, limit,
                                                           targets.events != nullptr ? rate : 0.0);
    std::string noteRows;

    // The meter and the encoder each take a copy on a thread of their own.
    std::vector<std::unique_ptr<AudioPipeline>> pipelines;
    if (engine != nullptr && targets.meter != nullptr)
        pipelines.push_back (std::make_unique<AudioPipeline> (
            [&targets] (const float* frames, int numFrames)
            {
                targets.meter->add (frames, numFrames);
                return true;
            },
            blockSize));
    if (engine != nullptr && targets.sound != nullptr)
    {
        const auto writeSound = [&targets] (const float* frames, int numFrames)
        { return targets.sound->write (frames, numFrames); };
        pipelines.push_back (std::make_unique<AudioPipeline> (writeSound, blockSize));
    }

    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<float> interleaved;
    const long long stopSample = options.stopAt ? samplesIn (*options.stopAt, rate) : -1;
    bool stopPosted = false;

    while (limit < 0 || result.rendered < limit)
    {
        const int numSamples = static_cast<int> (
            limit < 0 ? blockSize : std::min<long long> (blockSize, limit - result.rendered));

        if (engine != nullptr)
        {
            if (!stopPosted && stopSample >= 0 && result.rendered >= stopSample)
            {
                engine->command.store (MeditationEngine::stop);
                stopPosted = true;
            }

            block.setSize (2, numSamples, false, false, true);
            enginePipeline->process (block, noteRows);

            const float* left = block.getReadPointer (0);
            const float* right = block.getReadPointer (1);
            interleaved.resize (static_cast<std::size_t> (numSamples) * 2);
            float peak = result.peak;
            for (int i = 0; i < numSamples; ++i)
            {
                const float l = targets.gain == 1.0f ? left[i] : left[i] * targets.gain;
                const float r = targets.gain == 1.0f ? right[i] : right[i] * targets.gain;
                interleaved[2 * static_cast<std::size_t> (i)] = l;
                interleaved[2 * static_cast<std::size_t> (i) + 1] = r;
                peak = std::max ({peak, std::abs (l), std::abs (r)});
            }
            result.peak = peak;

            bool taken = true;
            for (auto& pipeline : pipelines)
            {
                std::copy (interleaved.begin(), interleaved.end(), pipeline->reserve (numSamples));
                taken = pipeline->add (numSamples) && taken;
            }
            if (!taken)
                break;
        }

        if (notesOnly != nullptr)
        {
            notesOnly->configureVoice (options.sound, options.reverb, options.delay);
            notesOnly->renderNotes (numSamples, *timeline);
            timeline->endBlock (numSamples, noteRows);
        }
        if (!noteRows.empty())
        {
            if (!targets.events->write (noteRows))
            {
                error = targets.events->failureMessage();
                return false;
            }
            noteRows.clear();
        }

        result.rendered += numSamples;
        afterBlock (result.rendered);

        if (engine != nullptr && sessionHasEnded (engine->sessionState.load()))
            break;
    }

    result.finalState = engine != nullptr ? engine->sessionState.load() : 0;
    bool allTaken = true;
    for (auto& pipeline : pipelines)
        allTaken = pipeline->finish() && allTaken;
    if (!allTaken)
    {
        const OutputFile* file = targets.soundTarget;
        error = file != nullptr && file->hasFailed() ? file->failureMessage() : "cannot encode the audio";
        return false;
    }
    return true;
}

/** The gain that brings a session whose gating blocks are blockEnergies and whose true peak is
    truePeak to target, with its true peak kept under the ceiling; false with error set when
    no gain comes near enough. */
bool loudnessGain (double target, const std::vector<double>& blockEnergies, double truePeak, bool& heldBack,
                   double& gain, std::string& error)
{
    heldBack = false;
    gain = 0.0;
    const LoudnessGain reaching = gainToReach (blockEnergies, target);
    if (!std::isfinite (reaching.loudness))
        return true; // silence stays silence
    constexpr double missedBy = 0.05;
    if (std::abs (reaching.loudness - target) > missedBy)
    {
        char text[160];
        std::snprintf (text, sizeof (text),
                       "no one gain brings this session to %g LUFS: the nearest is %.2f LUFS", target,
                       reaching.loudness);
        error = text;
        return false;
    }
    const double wanted = reaching.gainDecibels;
    const double allowed = truePeakCeiling - truePeakMargin - truePeak;
    heldBack = std::isfinite (truePeak) && allowed < wanted;
    gain = heldBack ? allowed : wanted;
    return true;
}

/** The true peak, dBTP, of what a listener decodes from the file just written. */
bool decodedTruePeak (const OutputFile& file, double sampleRate, double& peak, std::string& error)
{
    const auto reader = SoundFileReader::open (file, error);
    if (reader == nullptr)
        return false;
    LoudnessMeter meter (sampleRate);
    constexpr int framesPerRead = 4096;
    std::vector<float> frames (std::size_t{2} * framesPerRead);
    for (int got = 0; (got = reader->read (frames.data(), framesPerRead)) > 0;)
        meter.add (frames.data(), got);
    peak = meter.truePeak();
    return true;
}

} // namespace

SoundFileSettings soundFileSettings (const RenderOptions& options)
{
    SoundFileSettings settings;
    settings.format = options.format;
    settings.bits = options.bits;
    settings.quality = options.quality;
    settings.sampleRate = options.sampleRate;
    settings.frames = expectedRenderSamples (options);
    settings.title = sessionTitle (options);
    settings.artist = "Quenari";
    settings.software = "quenari-render " QUENARI_VERSION;
    return settings;
}

long long expectedRenderSamples (const RenderOptions& options)
{
    // The note timeline alone runs for --seconds; a session also ends at its length, or when the
    // fade after a stop has run out. The command line guarantees that one of these bounds exists.
    double seconds = options.seconds.value_or (std::numeric_limits<double>::infinity());
    if (!options.outputPath.empty())
    {
        if (options.minutes > 0)
            seconds = std::min (seconds, options.minutes * 60.0);
        if (options.stopAt)
            seconds = std::min (seconds, *options.stopAt + stopFadeSeconds);
    }
    return samplesIn (seconds, options.sampleRate);
}

bool renderSession (const RenderOptions& options, OutputFile* audio, OutputFile* events,
                    const RenderProgress& progress, RenderSummary& summary, std::string& error)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const double expected = static_cast<double> (std::max (expectedRenderSamples (options), 1LL));
    const bool measureFirst = audio != nullptr && options.loudness.has_value();
    double passes = measureFirst ? 2.0 : 1.0;
    double passesDone = 0.0;
    const auto afterBlock = [&] (long long rendered)
    {
        if (progress)
            progress ((passesDone + std::min (1.0, static_cast<double> (rendered) / expected)) / passes);
    };

    PassTargets targets;
    if (measureFirst)
    {
        LoudnessMeter meter (options.sampleRate, true);
        if (!meter.ready())
        {
            error = "cannot measure loudness at " + std::to_string (options.sampleRate) + " Hz";
            return false;
        }
        PassTargets measuring;
        measuring.meter = &meter;
        PassResult measured;
        if (!playSession (options, true, measuring, afterBlock, measured, error))
            return false;
        passesDone = 1.0;
        summary.loudnessBefore = meter.integratedLoudness();
        if (!loudnessGain (*options.loudness, meter.blockEnergies(), meter.truePeak(), summary.heldBackByPeak,
                           summary.gainDecibels, error))
            return false;
        targets.gain = static_cast<float> (std::pow (10.0, summary.gainDecibels / 20.0));
    }

    // A pipe cannot seek back to a file's header, so the file is built aside and copied at the end.
    std::unique_ptr<OutputFile> scratch;
    targets.soundTarget = audio;
    if (audio != nullptr && !audio->canSeek())
    {
        scratch = OutputFile::scratch (error);
        if (scratch == nullptr)
            return false;
        targets.soundTarget = scratch.get();
    }

    // A lossy encoder's output can peak above what it was given. With a loudness target the file
    // is decoded as a listener would, and written again with less gain while it breaks the ceiling.
    const bool checksDecodedPeak = measureFirst && !isLossless (options.format);
    CeilingSearch ceiling (truePeakCeiling - truePeakMargin, summary.gainDecibels);
    std::unique_ptr<LoudnessMeter> meter;
    PassResult result;
    double decodedPeak = 0.0;
    for (;;)
    {
        std::unique_ptr<SoundFile> sound;
        if (audio != nullptr)
        {
            sound = SoundFile::create (*targets.soundTarget, soundFileSettings (options), error);
            if (sound == nullptr)
                return false;
            // The meter costs about a fifth of a render: what was written is measured only where a
            // loudness target asked for it.
            if (measureFirst)
            {
                meter = std::make_unique<LoudnessMeter> (options.sampleRate);
                if (!meter->ready())
                {
                    error = "cannot measure loudness at " + std::to_string (options.sampleRate) + " Hz";
                    return false;
                }
                targets.meter = meter.get();
            }
            targets.sound = sound.get();
        }
        targets.events = events;

        result = PassResult();
        if (!playSession (options, audio != nullptr, targets, afterBlock, result, error))
            return false;

        if (sound != nullptr && !sound->finish (error))
        {
            if (targets.soundTarget->hasFailed())
                error = targets.soundTarget->failureMessage();
            return false;
        }
        if (!checksDecodedPeak)
            break;
        if (!decodedTruePeak (*targets.soundTarget, options.sampleRate, decodedPeak, error))
            return false;
        ceiling.heard (decodedPeak);
        if (ceiling.settled())
            break;
        if (ceiling.failed())
        {
            error = "cannot keep the decoded true peak at or below the ceiling of -1 dBTP";
            return false;
        }
        summary.gainDecibels = ceiling.gain();
        summary.heldBackByPeak = true;
        targets.gain = static_cast<float> (std::pow (10.0, summary.gainDecibels / 20.0));
        // The note timeline is already complete; only the audio is written again.
        targets.events = nullptr;
        events = nullptr;
        if (!targets.soundTarget->rewind())
        {
            error = targets.soundTarget->failureMessage();
            return false;
        }
        passesDone += 1.0;
        passes += 1.0;
    }

    if (scratch != nullptr && !scratch->copyTo (*audio))
    {
        error = audio->failureMessage();
        return false;
    }

    summary.renderedSeconds = static_cast<double> (result.rendered) / options.sampleRate;
    summary.finalState = result.finalState;
    summary.peak = result.peak;
    if (meter != nullptr)
    {
        summary.loudness = meter->integratedLoudness();
        summary.truePeak = checksDecodedPeak ? decodedPeak : meter->truePeak();
    }
    summary.wallSeconds =
        std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    return true;
}
