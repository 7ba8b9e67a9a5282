// Each slot game played headless by the built `tarvolo` with its script
// (tests/e2e/slots/<game>.script): the wheel, a spin, automatic play, the pay
// table and the risk game, against the embedded services on a loopback port.
// The screenshots are kept in <build>/e2e-screenshots for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include "build_paths.h"

namespace {

namespace fs = std::filesystem;

class SlotsPlay : public ::testing::TestWithParam<const char*> {};

TEST_P(SlotsPlay, TheScriptPlaysTheGameAndTakesItsScreenshots) {
    const std::string game = GetParam();
    const fs::path script =
        fs::path(TARVOLO_TEST_SOURCE_DIR) / "e2e" / "slots" / (game + ".script");
    const fs::path out = fs::path(TARVOLO_BINARY_DIR) / "e2e-screenshots";
    std::random_device rd;
    const fs::path profile =
        fs::temp_directory_path() / ("tarvolo-e2e-slots-" + std::to_string(rd()));
    fs::create_directories(out);
    fs::create_directories(profile);
    const fs::path log = profile / "play.log";
    const std::string command = "cd '" + out.string() + "' && TARVOLO_PROFILE_DIR='" +
                                profile.string() + "' '" + TARVOLO_EXE +
                                "' play --headless --script '" + script.string() + "' > '" +
                                log.string() + "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(log);
    std::string output((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(status, 0) << output;
    for (const char* shot :
         {"wheel", "idle", "spinning", "settled", "auto", "paytable", "risk", "risk_judged"}) {
        fs::path png = out / (game + "_" + shot + ".png");
        ASSERT_TRUE(fs::exists(png)) << png;
        EXPECT_GT(fs::file_size(png), 20000u) << png << " looks empty";
    }
    std::error_code ec;
    fs::remove_all(profile, ec);
}

INSTANTIATE_TEST_SUITE_P(EachGame, SlotsPlay, ::testing::Values("game", "game2", "game3"));

}  // namespace
