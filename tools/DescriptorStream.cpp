/*
 * Forwards seeks, position queries and writes straight to the OutputFile and returns its results
 * unchanged.
 */
#include "DescriptorStream.h"

#include "OutputFile.h"

bool DescriptorStream::setPosition (juce::int64 newPosition)
{
    return file.seek (newPosition);
}

juce::int64 DescriptorStream::getPosition()
{
    return file.position();
}

bool DescriptorStream::write (const void* data, size_t numBytes)
{
    return file.write (data, numBytes);
}
