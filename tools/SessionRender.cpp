#include "SessionRender.h"

#include "DescriptorStream.h"
#include "EventTimeline.h"
#include "OutputFile.h"
#include "engine/MeditationEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace
{

long long samplesIn (double seconds, double sampleRate)
{
    return static_cast<long long> (std::ceil (seconds * sampleRate));
}

bool sessionHasEnded (int state)
{
    return state == MeditationEngine::complete || state == MeditationEngine::idle;
}

class WavSink
{
public:
    WavSink (OutputFile& target, double sampleRate)
    {
        auto stream = std::make_unique<DescriptorStream> (target);
        juce::WavAudioFormat format;
        writer.reset (format.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns its stream from here on
    }

    bool ready() const { return writer != nullptr; }

    bool write (const juce::AudioBuffer<float>& block)
    {
        return writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    }

    /** Lets the writer put the final header in place. Write errors surface when the file is committed. */
    void finish() { writer.reset(); }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

} // namespace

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
    const double rate = options.sampleRate;
    const int blockSize = options.blockSize;
    const long long limit = options.seconds ? samplesIn (*options.seconds, rate) : -1;
    const long long expected = std::max (expectedRenderSamples (options), 1LL);

    // A pipe cannot seek back to the WAV header, so the file is built aside and copied at the end.
    std::unique_ptr<OutputFile> scratch;
    OutputFile* wavTarget = audio;
    if (audio != nullptr && !audio->canSeek())
    {
        scratch = OutputFile::scratch (error);
        if (scratch == nullptr)
            return false;
        wavTarget = scratch.get();
    }

    std::unique_ptr<WavSink> wav;
    std::unique_ptr<MeditationEngine> engine;
    if (wavTarget != nullptr)
    {
        wav = std::make_unique<WavSink> (*wavTarget, rate);
        if (!wav->ready())
        {
            error = "cannot start a WAV file at " + std::to_string (rate) + " Hz";
            return false;
        }
        engine = std::make_unique<MeditationEngine>();
        engine->sound.store (options.sound);
        engine->minutes.store (options.minutes);
        engine->volume.store (options.volume);
        engine->reverb.store (options.reverb);
        engine->delay.store (options.delay);
        engine->prepareToPlay (blockSize, rate);
        engine->command.store (MeditationEngine::start);
    }

    // The notes come from the engine when it plays; without audio, from the same voice without the synth.
    std::unique_ptr<EventTimeline> timeline;
    std::unique_ptr<SessionVoice> notesOnly;
    if (events != nullptr)
    {
        timeline = std::make_unique<EventTimeline> (rate);
        if (!events->write (EventTimeline::header()))
        {
            error = "cannot write " + events->name();
            return false;
        }
        if (engine != nullptr)
        {
            engine->setNoteListener (timeline.get());
        }
        else
        {
            notesOnly = std::make_unique<SessionVoice>();
            notesOnly->prepare (rate, blockSize);
        }
    }

    juce::AudioBuffer<float> block (2, blockSize);
    const long long stopSample = options.stopAt ? samplesIn (*options.stopAt, rate) : -1;
    bool stopPosted = false;
    long long rendered = 0;

    while (limit < 0 || rendered < limit)
    {
        const int numSamples =
            static_cast<int> (limit < 0 ? blockSize : std::min<long long> (blockSize, limit - rendered));

        if (engine != nullptr)
        {
            if (!stopPosted && stopSample >= 0 && rendered >= stopSample)
            {
                engine->command.store (MeditationEngine::stop);
                stopPosted = true;
            }

            block.setSize (2, numSamples, false, false, true);
            engine->process (block);
            summary.peak = std::max (
                {summary.peak, block.getMagnitude (0, 0, numSamples), block.getMagnitude (1, 0, numSamples)});
            if (!wav->write (block))
            {
                error = "cannot write " + audio->name();
                return false;
            }
        }

        if (notesOnly != nullptr)
        {
            notesOnly->configure (options.sound, options.reverb, options.delay);
            notesOnly->renderNotes (numSamples, *timeline);
        }
        if (timeline != nullptr)
        {
            if (!timeline->rows.empty() && !events->write (timeline->rows))
            {
                error = "cannot write " + events->name();
                return false;
            }
            timeline->rows.clear();
            timeline->endBlock (numSamples);
        }

        rendered += numSamples;
        if (progress)
            progress (std::min (1.0, static_cast<double> (rendered) / static_cast<double> (expected)));

        if (engine != nullptr && sessionHasEnded (engine->sessionState.load()))
            break;
    }

    if (wav != nullptr)
        wav->finish();
    if (scratch != nullptr && !scratch->copyTo (*audio))
    {
        error = "cannot write " + audio->name();
        return false;
    }

    summary.renderedSeconds = static_cast<double> (rendered) / rate;
    summary.finalState = engine != nullptr ? engine->sessionState.load() : 0;
    summary.wallSeconds =
        std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    return true;
}
