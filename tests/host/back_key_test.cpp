// The back key on every scene, played as scripts (tests/host/back_key/*.script) on
// the game's real scenes: the topmost panel closes first, then the scene is left
// (or the game asks to leave), as a phone's back key does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "catalogue/catalogue.h"

TEST(BackKey, ClosesTheTopmostPanelThenLeavesTheSceneOnEveryScene) {
    tarvolo::catalogue::CatalogueOptions options;
    options.scriptsDir = std::string(TARVOLO_TESTS_DIR) + "/host/back_key";
    options.outDir = (std::filesystem::temp_directory_path() /
                      ("tarvolo-back-key-" + std::to_string(::getpid())))
                         .string();
    options.thumbWidth = 0;
    const auto run = tarvolo::catalogue::runCatalogue(options);
    EXPECT_TRUE(run.errors.empty()) << [&] {
        std::string all;
        for (const auto& e : run.errors) all += "\n  " + e;
        return all;
    }();
    std::filesystem::remove_all(options.outDir);
}
