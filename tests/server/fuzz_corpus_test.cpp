// Every input of the fuzz targets' corpora (the seeds and what fuzzing found) replayed through
// the same parsers under the sanitizers of this build: none may crash or trip a check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "build_paths.h"
#include "fuzz/fuzz_targets.h"

namespace {
namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryStoredInputPassesThroughItsParserCleanly) {
    fs::path corpus = fs::path(TARVOLO_SOURCE_DIR) / "fuzz" / "corpus";
    size_t inputs = 0;
    for (auto& folder : fs::directory_iterator(corpus)) {
        if (std::ranges::count(tarvolo::fuzz::kClientTargets, folder.path().filename().string()))
            continue;  // replayed by the client's tests
        auto entry = tarvolo::fuzz::entryNamed(folder.path().filename().string());
        ASSERT_NE(entry, nullptr) << "no fuzz target for " << folder.path();
        for (auto& file : fs::directory_iterator(folder.path())) {
            std::ifstream in(file.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            EXPECT_EQ(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
                << file.path();
            ++inputs;
        }
    }
    EXPECT_GE(inputs, 10u);
}

}  // namespace
