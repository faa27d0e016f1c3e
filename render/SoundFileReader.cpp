// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundFileReader.h"

#include "OutputFile.h"

#include <sndfile.h>

/** Where libsndfile reads from: the file's bytes, at positions of its own. */
struct SoundFileReader::Source
{
    // Borrowed, not owned: the OutputFile must outlive the reader, since each callback goes back
    // to it.
    const OutputFile* file = nullptr;
    sf_count_t position = 0;
    // Taken once by open(), so SEEK_END keeps counting from the size the file had then.
    sf_count_t length = 0;
};

namespace
{

using Source = SoundFileReader::Source;

Source& sourceOf (void* data)
{
    return *static_cast<Source*> (data);
}

sf_count_t lengthOf (void* data)
{
    return sourceOf (data).length;
}

sf_count_t seekTo (sf_count_t offset, int whence, void* data)
{
    Source& source = sourceOf (data);
    // With a length of 1000, offset -8 from SEEK_END lands on 992; SEEK_SET counts from 0.
    const sf_count_t base = whence == SEEK_CUR ? source.position : whence == SEEK_END ? source.length : 0;
    // A refused seek leaves the position where it was.
    if (base + offset < 0)
        return -1;
    source.position = base + offset;
    return source.position;
}

sf_count_t readBytes (void* bytes, sf_count_t count, void* data)
{
    Source& source = sourceOf (data);
    const long long got = source.file->readAt (source.position, bytes, static_cast<std::size_t> (count));
    // libsndfile expects a count of bytes here, so a failed read shows up as zero bytes, like the
    // end of the file.
    if (got < 0)
        return 0;
    source.position += got;
    return got;
}

sf_count_t writeNothing (const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t positionOf (void* data)
{
    return sourceOf (data).position;
}

SF_VIRTUAL_IO virtualIo{lengthOf, seekTo, readBytes, writeNothing, positionOf};

} // namespace

std::unique_ptr<SoundFileReader> SoundFileReader::open (const OutputFile& file, std::string& error)
{
    auto source = std::make_unique<Source>();
    source->file = &file;
    source->length = file.size();
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* handle =
        source->length < 0 ? nullptr : sf_open_virtual (&virtualIo, SFM_READ, &info, source.get());
    if (handle == nullptr)
    {
        error = "cannot read back " + file.name() + ": " + sf_strerror (nullptr);
        return nullptr;
    }
    // read() fills two floats per frame, so any other channel count would not match the caller's
    // buffer.
    if (info.channels != 2)
    {
        // Closed while source is still alive, because the handle holds a pointer to it.
        sf_close (handle);
        error = "cannot read back " + file.name() + ": it does not hold two channels";
        return nullptr;
    }
    // Moving the unique_ptr leaves the Source at the same address, so libsndfile's pointer to it
    // stays valid.
    return std::unique_ptr<SoundFileReader> (new SoundFileReader (std::move (source), handle, info.frames));
}

SoundFileReader::SoundFileReader (std::unique_ptr<Source> sourceToUse, void* handle, long long frames)
    : source (std::move (sourceToUse))
    , file (handle)
    , frameCount (frames)
{
}

SoundFileReader::~SoundFileReader()
{
    // Runs before the members are destroyed, so the callbacks still have their Source.
    sf_close (static_cast<SNDFILE*> (file));
}

int SoundFileReader::read (float* frames, int numFrames)
{
    return static_cast<int> (sf_readf_float (static_cast<SNDFILE*> (file), frames, numFrames));
}
