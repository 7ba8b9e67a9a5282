// Every input of the client fuzz targets' corpora (the real content files and scripts, and what
// fuzzing found) replayed through the same loaders under the sanitizers of this build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "build_paths.h"
#include "fuzz/client_targets.h"
#include "fuzz/fuzz_targets.h"

namespace {
namespace fs = std::filesystem;

TEST(ClientFuzzCorpus, EveryStoredInputPassesThroughItsLoaderCleanly) {
    for (std::string_view name : tarvolo::fuzz::kClientTargets) {
        auto entry = tarvolo::fuzz::clientEntryNamed(name);
        ASSERT_NE(entry, nullptr) << name;
        fs::path folder = fs::path(TARVOLO_SOURCE_DIR) / "fuzz" / "corpus" / name;
        size_t inputs = 0;
        for (auto& file : fs::directory_iterator(folder)) {
            std::ifstream in(file.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            EXPECT_EQ(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
                << file.path();
            ++inputs;
        }
        EXPECT_GE(inputs, 5u) << name;
    }
}

}  // namespace
