// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundFile.h"

#include "OutputFile.h"
#include "SoundFileReader.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

/** A float WAV or RF64 header as libsndfile writes it, changed into the plain 18-byte format
    chunk that readers such as sox expect of float samples (they warn about anything else).
    Everything after the format chunk moves by the same number of bytes, and so does every
    position libsndfile asks for beyond it. */
struct FloatHeaderRewrite
{
    sf_count_t formatChunkEnd; ///< where libsndfile's format chunk ends
    sf_count_t shift;          ///< how far what follows it moves in the file
    std::vector<unsigned char> (*rewrite) (const unsigned char* header, sf_count_t size);
};

/** Where libsndfile's bytes go. Positions are libsndfile's own; for float samples the file's
    format chunk differs in size from libsndfile's (see FloatHeaderRewrite). */
struct SoundFile::Destination
{
    OutputFile* file = nullptr; ///< null: a trial that keeps nothing
    sf_count_t position = 0;
    sf_count_t length = 0;
    const FloatHeaderRewrite* floatHeader = nullptr;
    bool fixOggSerial = false;
    std::vector<unsigned char> pendingPageHeader;
};

namespace
{

using Destination = SoundFile::Destination;

std::uint32_t readWord (const unsigned char* bytes)
{
    return static_cast<std::uint32_t> (bytes[0]) | static_cast<std::uint32_t> (bytes[1]) << 8 |
           static_cast<std::uint32_t> (bytes[2]) << 16 | static_cast<std::uint32_t> (bytes[3]) << 24;
}

void writeWord (unsigned char* bytes, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char> (word >> (8 * i));
}

constexpr std::uint16_t ieeeFloat = 3;

/** libsndfile writes a float WAV's format chunk in its 16-byte form, with no cbSize field (the
    fact chunk is there): a zero cbSize is added, the chunk grows to 18 bytes, and the RIFF size by 2. */
std::vector<unsigned char> widenedWavHeader (const unsigned char* header, sf_count_t size)
{
    constexpr sf_count_t fixedPartEnd = 36; // "RIFF" size "WAVE" "fmt " size, then 16 bytes
    if (size < fixedPartEnd || std::memcmp (header, "RIFF", 4) != 0 ||
        std::memcmp (header + 8, "WAVEfmt ", 8) != 0 || readWord (header + 16) != 16 ||
        (header[20] | header[21] << 8) != ieeeFloat)
        return {};
    std::vector<unsigned char> result (header, header + fixedPartEnd);
    writeWord (result.data() + 4, readWord (header + 4) + 2);
    writeWord (result.data() + 16, 18);
    result.insert (result.end(), {0, 0});
    result.insert (result.end(), header + fixedPartEnd, header + size);
    return result;
}

constexpr FloatHeaderRewrite floatWav{36, 2, widenedWavHeader};

/** libsndfile writes an RF64 format chunk in its 40-byte extensible form: it becomes the plain
    18-byte one, and the 64-bit RIFF size in the ds64 chunk shrinks by the 22 bytes dropped. */
std::vector<unsigned char> plainRf64Header (const unsigned char* header, sf_count_t size)
{
    constexpr sf_count_t formatChunk = 48;              // after "RF64" size "WAVE" and the ds64 chunk
    constexpr sf_count_t basicEnd = formatChunk + 24;   // "fmt " size, then 16 bytes
    constexpr sf_count_t extensibleEnd = basicEnd + 24; // cbSize 22, then 22 bytes
    constexpr std::uint16_t extensible = 0xfffe;
    if (size < extensibleEnd || std::memcmp (header, "RF64", 4) != 0 ||
        std::memcmp (header + 8, "WAVEds64", 8) != 0 || readWord (header + 16) != 28 ||
        std::memcmp (header + formatChunk, "fmt ", 4) != 0 || readWord (header + formatChunk + 4) != 40 ||
        (header[56] | header[57] << 8) != extensible ||
        (header[basicEnd + 8] | header[basicEnd + 9] << 8) != ieeeFloat)
        return {};
    std::vector<unsigned char> result (header, header + basicEnd);
    const std::uint64_t riffSize =
        readWord (header + 20) | static_cast<std::uint64_t> (readWord (header + 24)) << 32;
    const std::uint64_t shrunk = riffSize - (extensibleEnd - basicEnd - 2);
    writeWord (result.data() + 20, static_cast<std::uint32_t> (shrunk));
    writeWord (result.data() + 24, static_cast<std::uint32_t> (shrunk >> 32));
    writeWord (result.data() + formatChunk + 4, 18);
    result[56] = ieeeFloat;
    result[57] = 0;
    result.insert (result.end(), {0, 0});
    result.insert (result.end(), header + extensibleEnd, header + size);
    return result;
}

constexpr FloatHeaderRewrite floatRf64{96, -22, plainRf64Header};

/** libsndfile gives each Ogg stream a serial number from a generator seeded with the clock,
    so that two renders of the same session would differ in every page. Each page is
    given a fixed serial number instead, and its checksum made again. */
namespace OggPages
{
constexpr std::size_t headerSize = 27; // before the segment table
constexpr std::uint32_t serialNumber = 0x51454e41;

std::uint32_t checksum (const std::vector<unsigned char>& page)
{
    static const auto table = []
    {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t value = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) != 0 ? (value << 1) ^ 0x04c11db7u : value << 1;
            entries[i] = value;
        }
        return entries;
    }();
    std::uint32_t crc = 0;
    for (const unsigned char byte : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    return crc;
}

/** The size of the page header at bytes, or 0 if they are not one whole page header. */
std::size_t pageHeaderSize (const unsigned char* bytes, sf_count_t count)
{
    if (count < static_cast<sf_count_t> (headerSize) || std::memcmp (bytes, "OggS", 4) != 0)
        return 0;
    const std::size_t size = headerSize + bytes[26];
    return static_cast<sf_count_t> (size) <= count ? size : 0;
}

std::size_t bodySize (const unsigned char* header)
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < header[26]; ++i)
        size += header[headerSize + i];
    return size;
}

/** header and body as one page with the fixed serial number and a fresh checksum. */
std::vector<unsigned char> renumbered (const unsigned char* header, std::size_t headerLength,
                                       const unsigned char* body, std::size_t bodyLength)
{
    std::vector<unsigned char> page (header, header + headerLength);
    page.insert (page.end(), body, body + bodyLength);
    for (int i = 0; i < 4; ++i)
    {
        page[14 + static_cast<std::size_t> (i)] = static_cast<unsigned char> (serialNumber >> (8 * i));
        page[22 + static_cast<std::size_t> (i)] = 0;
    }
    const std::uint32_t crc = checksum (page);
    for (int i = 0; i < 4; ++i)
        page[22 + static_cast<std::size_t> (i)] = static_cast<unsigned char> (crc >> (8 * i));
    return page;
}
} // namespace OggPages

/** Writes what libsndfile hands over for an Ogg file: a page arrives as its header, then its body. */
bool writeOgg (Destination& destination, const unsigned char* bytes, sf_count_t count)
{
    auto& pending = destination.pendingPageHeader;
    if (pending.empty())
    {
        const std::size_t header = OggPages::pageHeaderSize (bytes, count);
        if (header == 0)
            return false;
        const std::size_t body = OggPages::bodySize (bytes);
        if (static_cast<std::size_t> (count) == header)
        {
            pending.assign (bytes, bytes + count);
            return body != 0 || writeOgg (destination, bytes + count, 0);
        }
        if (static_cast<std::size_t> (count) != header + body)
            return false;
        const auto page = OggPages::renumbered (bytes, header, bytes + header, body);
        return destination.file->write (page.data(), page.size());
    }
    if (static_cast<std::size_t> (count) != OggPages::bodySize (pending.data()))
        return false;
    const auto page =
        OggPages::renumbered (pending.data(), pending.size(), bytes, static_cast<std::size_t> (count));
    pending.clear();
    return destination.file->write (page.data(), page.size());
}

Destination& destinationOf (void* data)
{
    return *static_cast<Destination*> (data);
}

sf_count_t lengthOf (void* data)
{
    return destinationOf (data).length;
}

sf_count_t seekTo (sf_count_t offset, int whence, void* data)
{
    Destination& destination = destinationOf (data);
    const sf_count_t base = whence == SEEK_CUR   ? destination.position
                            : whence == SEEK_END ? destination.length
                                                 : 0;
    const sf_count_t target = base + offset;
    const FloatHeaderRewrite* header = destination.floatHeader;
    const sf_count_t moved = header != nullptr && target >= header->formatChunkEnd ? header->shift : 0;
    if (target < 0 || (destination.file != nullptr && !destination.file->seek (target + moved)))
        return -1;
    destination.position = target;
    return target;
}

sf_count_t readNothing (void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t writeBytes (const void* bytes, sf_count_t count, void* data)
{
    Destination& destination = destinationOf (data);
    if (destination.file != nullptr)
    {
        const FloatHeaderRewrite* rewrite = destination.floatHeader;
        if (rewrite != nullptr && destination.position < rewrite->formatChunkEnd)
        {
            // The header is only ever written whole, from the start of the file.
            const auto header = destination.position == 0
                                    ? rewrite->rewrite (static_cast<const unsigned char*> (bytes), count)
                                    : std::vector<unsigned char>();
            if (header.empty() || !destination.file->write (header.data(), header.size()))
                return 0;
        }
        else if (destination.fixOggSerial)
        {
            if (!writeOgg (destination, static_cast<const unsigned char*> (bytes), count))
                return 0;
        }
        else if (!destination.file->write (bytes, static_cast<std::size_t> (count)))
            return 0;
    }
    destination.position += count;
    destination.length = std::max (destination.length, destination.position);
    return count;
}

sf_count_t positionOf (void* data)
{
    return destinationOf (data).position;
}

SF_VIRTUAL_IO virtualIo{lengthOf, seekTo, readNothing, writeBytes, positionOf};

int majorFormat (const SoundFileSettings& settings)
{
    switch (settings.format)
    {
        case AudioFormat::flac:
            return SF_FORMAT_FLAC;
        case AudioFormat::opus:
        case AudioFormat::vorbis:
            return SF_FORMAT_OGG;
        case AudioFormat::mp3:
            return SF_FORMAT_MPEG;
        case AudioFormat::wav:
            break;
    }
    // The extensible header is what readers expect of 24-bit samples; float samples take
    // the plain header with its fact chunk (and the cbSize that FloatHeaderRewrite adds).
    if (SoundFile::needsRf64 (settings))
        return SF_FORMAT_RF64;
    return settings.bits == 24 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
}

int encoding (const SoundFileSettings& settings)
{
    switch (settings.format)
    {
        case AudioFormat::opus:
            return SF_FORMAT_OPUS;
        case AudioFormat::vorbis:
            return SF_FORMAT_VORBIS;
        case AudioFormat::mp3:
            return SF_FORMAT_MPEG_LAYER_III;
        case AudioFormat::wav:
        case AudioFormat::flac:
            break;
    }
    return settings.bits == 32 ? SF_FORMAT_FLOAT : settings.bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16;
}

/** Quality 0..10 as libsndfile's compression level, 0 (best) to 1 (smallest). For Opus the
    level sets the bit rate, 6 + 250 × (1 − level) kb/s per channel; quality q asks for
    16 + 16 q kb/s for both channels together, so 5 gives 96 kb/s. */
double compressionLevel (const SoundFileSettings& settings)
{
    if (settings.format == AudioFormat::opus)
    {
        const double bitsPerChannel = (16.0 + 16.0 * settings.quality) * 1000.0 / 2.0;
        return 1.0 - (bitsPerChannel - 6000.0) / 250000.0;
    }
    if (settings.format == AudioFormat::mp3)
    {
        // libsndfile hands the level on as LAME's VBR quality, level × 10, and LAME refuses
        // anything past its smallest setting, 9.999.
        constexpr double smallestMp3Level = 0.9999;
        return std::min (1.0 - settings.quality / 10.0, smallestMp3Level);
    }
    return 1.0 - settings.quality / 10.0;
}

bool configure (SNDFILE* file, const SoundFileSettings& settings)
{
    if (settings.format == AudioFormat::wav)
        sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    if (!isLossless (settings.format))
    {
        double level = compressionLevel (settings);
        if (sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level)) != SF_TRUE)
            return false;
    }
    // After the level, which the MP3 encoder re-reads when the mode changes.
    if (settings.format == AudioFormat::mp3)
    {
        int mode = SF_BITRATE_MODE_VARIABLE;
        if (sf_command (file, SFC_SET_BITRATE_MODE, &mode, sizeof (mode)) != SF_TRUE)
            return false;
    }

    // libsndfile's ID3 tag has no field for the software, so an MP3 names it in its comment.
    const int softwareTag = settings.format == AudioFormat::mp3 ? SF_STR_COMMENT : SF_STR_SOFTWARE;
    for (const auto& [kind, text] : {std::pair<int, const std::string*>{SF_STR_TITLE, &settings.title},
                                     std::pair<int, const std::string*>{SF_STR_ARTIST, &settings.artist},
                                     std::pair<int, const std::string*>{softwareTag, &settings.software}})
        if (!text->empty() && sf_set_string (file, kind, text->c_str()) != 0)
            return false;
    return true;
}

SNDFILE* start (Destination& destination, const SoundFileSettings& settings, std::string& error)
{
    SF_INFO info{};
    info.samplerate = static_cast<int> (settings.sampleRate);
    info.channels = 2;
    info.format = majorFormat (settings) | encoding (settings);
    const std::string what =
        std::string (formatName (settings.format)) + " at " + std::to_string (info.samplerate) + " Hz";

    if (static_cast<double> (info.samplerate) != settings.sampleRate || sf_format_check (&info) == 0)
    {
        error = "this libsndfile cannot write " + what;
        return nullptr;
    }
    SNDFILE* file = sf_open_virtual (&virtualIo, SFM_WRITE, &info, &destination);
    if (file == nullptr)
    {
        error = "cannot start " + what + ": " + sf_strerror (nullptr);
        return nullptr;
    }
    if (!configure (file, settings))
    {
        error = "cannot set up " + what + ": " + sf_strerror (file);
        sf_close (file);
        return nullptr;
    }
    return file;
}

} // namespace

bool SoundFile::canEncode (const SoundFileSettings& settings, std::string& error)
{
    Destination nowhere;
    SNDFILE* file = start (nowhere, settings, error);
    if (file == nullptr)
        return false;
    sf_close (file);
    return true;
}

std::unique_ptr<SoundFile> SoundFile::create (OutputFile& target, const SoundFileSettings& settings,
                                              std::string& error)
{
    auto destination = std::make_unique<Destination>();
    destination->file = &target;
    if (settings.format == AudioFormat::wav && settings.bits == 32)
        destination->floatHeader = needsRf64 (settings) ? &floatRf64 : &floatWav;
    destination->fixOggSerial =
        settings.format == AudioFormat::opus || settings.format == AudioFormat::vorbis;
    SNDFILE* file = start (*destination, settings, error);
    if (file == nullptr)
        return nullptr;
    return std::unique_ptr<SoundFile> (new SoundFile (std::move (destination), file, settings));
}

SoundFile::SoundFile (std::unique_ptr<Destination> destinationToUse, void* handle,
                      const SoundFileSettings& settings)
    : destination (std::move (destinationToUse))
    , file (handle)
    , bits (settings.bits)
    , pcm (isLossless (settings.format) && settings.bits < 32)
{
}

SoundFile::~SoundFile()
{
    if (file != nullptr)
        sf_close (static_cast<SNDFILE*> (file));
}

int SoundFile::quantise (float sample, double scale, int lowest, int highest)
{
    // Two uniform draws make triangular noise of one step either way.
    const auto draw = [this]
    {
        ditherState ^= ditherState << 13;
        ditherState ^= ditherState >> 17;
        ditherState ^= ditherState << 5;
        return static_cast<double> (ditherState) / 4294967296.0;
    };
    const double first = draw();
    const double dither = first - draw();
    const double level = std::floor (static_cast<double> (sample) * scale + dither + 0.5);
    return static_cast<int> (std::clamp (level, static_cast<double> (lowest), static_cast<double> (highest)));
}

bool SoundFile::needsRf64 (const SoundFileSettings& settings)
{
    const auto bytesPerFrame = static_cast<std::uint64_t> (2 * settings.bits / 8);
    return settings.format == AudioFormat::wav &&
           static_cast<std::uint64_t> (std::max (settings.frames, 0LL)) * bytesPerFrame >
               settings.largestWavData;
}

bool SoundFile::write (const float* frames, int numFrames)
{
    framesWritten += numFrames;
    auto* handle = static_cast<SNDFILE*> (file);
    if (!pcm)
        return sf_writef_float (handle, frames, numFrames) == numFrames;

    // libsndfile takes whole 32-bit words and keeps their top bits.
    const double scale = std::ldexp (1.0, bits - 1);
    const int highest = static_cast<int> (scale) - 1;
    const int lowest = -static_cast<int> (scale);
    const int shift = 32 - bits;
    const auto count = static_cast<std::size_t> (numFrames) * 2;
    quantised.resize (count);
    for (std::size_t i = 0; i < count; ++i)
        quantised[i] =
            static_cast<int> (static_cast<unsigned> (quantise (frames[i], scale, lowest, highest)) << shift);
    return sf_writef_int (handle, quantised.data(), numFrames) == numFrames;
}

bool SoundFile::finish (std::string& error)
{
    auto* handle = static_cast<SNDFILE*> (file);
    file = nullptr;
    const int problem = sf_close (handle);
    if (problem != 0)
    {
        error = std::string ("cannot complete the audio file: ") + sf_error_number (problem);
        return false;
    }

    const auto reader = SoundFileReader::open (*destination->file, error);
    if (reader == nullptr)
        return false;
    if (reader->frames() != framesWritten)
    {
        error = "the audio file holds " + std::to_string (reader->frames()) + " frames, not the " +
                std::to_string (framesWritten) + " rendered";
        return false;
    }
    return true;
}
