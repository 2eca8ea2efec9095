// One fuzz target's seed corpus and the inputs once found faulty, each through the target's
// own entry as libFuzzer calls it: a crash, a trap or a sanitizer's report fails the test. The
// folders must hold inputs, so a replay never passes on nothing. Built once a target, from the
// table in tests/fuzz/targets.cmake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<std::string> inputsIn(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file()) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

void replay(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string bytes = readFile(path);
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

}  // namespace

TEST(FuzzRegressions, FUZZ_TARGET) {
    const std::vector<std::string> corpus = inputsIn(FUZZ_CORPUS);
    ASSERT_FALSE(corpus.empty()) << FUZZ_CORPUS << " holds no input";
    replay(corpus);
    // Inputs once found faulty are kept in a folder of their own when there are any.
    if (fs::exists(FUZZ_KEPT)) {
        const std::vector<std::string> kept = inputsIn(FUZZ_KEPT);
        ASSERT_FALSE(kept.empty()) << FUZZ_KEPT << " holds no input";
        replay(kept);
    }
}
