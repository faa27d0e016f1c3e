// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a fuzz target's entry point once over every committed input, its seed corpus and the inputs
// that once found a fault, so that the ordinary and sanitizer test lanes keep them all passing
// without libFuzzer. A broken invariant aborts the test; the input being replayed is printed first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace
{

std::vector<std::filesystem::path> committedInputs()
{
    std::vector<std::filesystem::path> inputs;
    for (const char* folder : {QUENARI_FUZZ_CORPUS, QUENARI_FUZZ_REGRESSIONS})
        if (std::filesystem::is_directory (folder))
            for (const auto& entry : std::filesystem::directory_iterator (folder))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
    std::sort (inputs.begin(), inputs.end());
    return inputs;
}

std::vector<std::uint8_t> contentsOf (const std::filesystem::path& path)
{
    std::ifstream file (path, std::ios::binary);
    return {std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>()};
}

} // namespace

TEST (FuzzReplay, everyCommittedInputKeepsTheTargetsInvariants)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (nullptr, nullptr);

    const auto inputs = committedInputs();
    ASSERT_FALSE (inputs.empty()) << "no inputs in " << QUENARI_FUZZ_CORPUS;

    for (const auto& input : inputs)
    {
        std::printf ("replaying %s\n", input.c_str());
        std::fflush (stdout);
        const auto bytes = contentsOf (input);
        EXPECT_EQ (LLVMFuzzerTestOneInput (bytes.data(), bytes.size()), 0) << input;
    }
}
