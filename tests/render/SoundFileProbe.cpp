// SPDX-License-Identifier: GPL-3.0-or-later
// Reads audio files with libsndfile's own reader, for the command-line tests:
//   sound_file_probe info FILE            frames, rate, channels and tags, one "key=value" a line
//   sound_file_probe compare A B          the largest difference between two files' samples,
//                                         in steps of 24 bits, and whether they have the same length
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// A failed open leaves no handle to ask, so sf_strerror gets a null one and gives the library's
// last open error. The caller passes a zeroed SF_INFO, as libsndfile expects for reading, and
// closes the handle it gets.
SNDFILE* openOrSay (const char* path, SF_INFO& info)
{
    SNDFILE* file = sf_open (path, SFM_READ, &info);
    if (file == nullptr)
        std::fprintf (stderr, "cannot open %s: %s\n", path, sf_strerror (nullptr));
    return file;
}

int info (const char* path)
{
    SF_INFO info{};
    SNDFILE* file = openOrSay (path, info);
    if (file == nullptr)
        return 1;
    std::printf ("frames=%lld\nrate=%d\nchannels=%d\n", static_cast<long long> (info.frames), info.samplerate,
                 info.channels);
    // A tag the file lacks gives a null text and prints no line. The text belongs to the open
    // file, so it is printed before the close.
    for (const auto& [kind, name] :
         {std::pair{SF_STR_TITLE, "title"}, std::pair{SF_STR_ARTIST, "artist"},
          std::pair{SF_STR_SOFTWARE, "software"}, std::pair{SF_STR_COMMENT, "comment"}})
        if (const char* text = sf_get_string (file, kind))
            std::printf ("%s=%s\n", name, text);
    sf_close (file);
    return 0;
}

// Differences are printed, not turned into a failing status: 0 means only that both files could be
// read.
int compare (const char* first, const char* second)
{
    SF_INFO infoA{};
    SF_INFO infoB{};
    SNDFILE* a = openOrSay (first, infoA);
    SNDFILE* b = openOrSay (second, infoB);
    if (a == nullptr || b == nullptr)
        return 1;
    constexpr sf_count_t chunk = 4096;
    std::vector<double> bufferA (chunk * 2);
    std::vector<double> bufferB (chunk * 2);
    double largest = 0.0;
    long long frames = 0;
    for (;;)
    {
        const sf_count_t gotA = sf_readf_double (a, bufferA.data(), chunk);
        const sf_count_t gotB = sf_readf_double (b, bufferB.data(), chunk);
        const sf_count_t both = std::min (gotA, gotB);
        for (sf_count_t i = 0; i < both * 2; ++i)
            largest = std::max (largest, std::abs (bufferA[static_cast<std::size_t> (i)] -
                                                   bufferB[static_cast<std::size_t> (i)]));
        frames += both;
        // Files of 10000 and 9000 frames part at the third read, 1808 against 808, and print 9000
        // frames and "no". Equal lengths end on a read of 0 from both.
        if (gotA != gotB || gotA == 0)
        {
            std::printf ("frames=%lld\nsame_length=%s\n", frames, gotA == gotB ? "yes" : "no");
            break;
        }
    }
    // Samples read as doubles run from -1 to 1, so one step of 24 bits is 1/8388608 (2 to the
    // power 23) and prints as 1.000.
    std::printf ("largest_difference_in_24_bit_steps=%.3f\n", largest * 8388608.0);
    sf_close (a);
    sf_close (b);
    return 0;
}

} // namespace

// Status 0 is success, 1 a file that cannot be opened, and 2 a wrong command line.
int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "info") == 0)
        return info (argv[2]);
    if (argc == 4 && std::strcmp (argv[1], "compare") == 0)
        return compare (argv[2], argv[3]);
    std::fprintf (stderr, "usage: sound_file_probe info FILE | compare A B\n");
    return 2;
}
