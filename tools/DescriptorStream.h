/*
 * Adapts juce::OutputStream to an OutputFile that belongs to someone else.
 */
#pragma once

#include <juce_core/juce_core.h>

class OutputFile;

/** Lets JUCE's audio writers write into an OutputFile. */
class DescriptorStream : public juce::OutputStream
{
public:
    explicit DescriptorStream (OutputFile& fileToWrite)
        : file (fileToWrite)
    {
    }

    /* Nothing is buffered here. */
    void flush() override {}
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    /* Held by reference, so the file must outlive the stream. */
    OutputFile& file;
};
