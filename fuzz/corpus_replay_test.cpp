// Feeds every input of a fuzz target's checked-in corpus to the target's entry, as libFuzzer
// does, so the ordinary and sanitizer test builds check them without clang.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_input.hpp"

namespace {

// The suite is named after the target (TARNWICK_FUZZ_SUITE), so that each replay has a name of
// its own.
TEST(TARNWICK_FUZZ_SUITE, EveryInputIsTakenWithoutFault) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_FUZZ_CORPUS)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << "no corpus in " << TARNWICK_FUZZ_CORPUS;

    for (const std::filesystem::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        ASSERT_TRUE(file) << input;
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                              std::istreambuf_iterator<char>()};
        // Named first, so that a crash shows which input caused it.
        std::fprintf(stderr, "replaying %s\n", input.filename().c_str());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << input;
    }
}

}  // namespace
