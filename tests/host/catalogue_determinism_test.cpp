// The screen catalogue comes out the same on every run: states that wait for the services,
// catch animations mid-way, show the device's accounts and count down on the game's clock,
// played twice in one process (tests/host/determinism/*.script), match pixel for pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "catalogue/catalogue.h"
#include "engine/net/picture_codec.h"

namespace {

std::optional<engine::net::Picture> readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return engine::net::decodePicture(bytes);
}

// Every state's picture of one run, by state name.
std::map<std::string, engine::net::Picture> playOnce(const std::string& outDir) {
    tarvolo::catalogue::CatalogueOptions options;
    options.scriptsDir = std::string(TARVOLO_TESTS_DIR) + "/host/determinism";
    options.outDir = outDir;
    options.thumbWidth = 0;
    const auto run = tarvolo::catalogue::runCatalogue(options);
    for (const auto& e : run.errors) ADD_FAILURE() << "catalogue: " << e;
    std::map<std::string, engine::net::Picture> out;
    for (const auto& s : run.states) {
        auto pic = readPng(s.png);
        EXPECT_TRUE(pic) << s.png;
        if (pic) out.emplace(s.name, std::move(*pic));
    }
    std::filesystem::remove_all(outDir);
    return out;
}

}  // namespace

TEST(CatalogueDeterminism, TwoRunsDrawEveryStatePixelForPixelTheSame) {
    const auto base = std::filesystem::temp_directory_path() /
                      ("tarvolo-determinism-" + std::to_string(::getpid()));
    const auto first = playOnce((base / "first").string());
    const auto second = playOnce((base / "second").string());
    ASSERT_EQ(first.size(), 6u);
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [name, a] : first) {
        const auto it = second.find(name);
        ASSERT_NE(it, second.end()) << name;
        const auto& b = it->second;
        ASSERT_EQ(a.width, b.width) << name;
        ASSERT_EQ(a.height, b.height) << name;
        // Where the runs part: the number of differing pixels and the box around them.
        int differing = 0, x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const size_t i = (size_t(y) * a.width + x) * 4;
                if (std::equal(&a.rgba[i], &a.rgba[i] + 4, &b.rgba[i])) continue;
                ++differing;
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        EXPECT_EQ(differing, 0) << name << " differs between the runs in (" << x0 << ", " << y0
                                << ") - (" << x1 << ", " << y1 << ")";
    }
    std::filesystem::remove_all(base);
}
