// The device's culture shapes the labels: taken from the environment (LANG) or chosen with
// --culture; an unknown --culture is refused.
#include <gtest/gtest.h>

#include "play_process.h"

using namespace play_e2e;

namespace {

// The wheel is closed unspun: its prize would be paid into the balance shown.
const char* kGame = R"(scene Game
advance 1
tap **/CloseWheel
advance 0.5
)";

TEST(PlayCulture, LabelsFollowTheEnvironmentOrTheCultureOption) {
    fs::path dir = scratch("culture");
    std::ofstream(dir / "game.txt") << kGame;
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        const char* money;
    } cases[] = {
        {{}, {{"LC_ALL", ""}, {"LC_NUMERIC", ""}, {"LANG", "de_DE.UTF-8"}}, "6.000.000"},
        {{"--culture", "de-DE"}, {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, "6.000.000"},
        {{}, {{"LC_ALL", ""}, {"LC_NUMERIC", ""}, {"LANG", "C.UTF-8"}}, "6,000,000"},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--script", (dir / "game.txt").string(),
                                         "--report", "**/Money/Value"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto env = c.env;
        env["ASAN_OPTIONS"] = "detect_leaks=0";
        Result r = play(args, dir, env);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("**/Money/Value: ") + c.money), std::string::npos)
            << r.out;
    }
    Result bad = play({"--headless", "--culture", "xx-nowhere", "--frames", "1"}, dir);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown culture"), std::string::npos) << bad.err;
    fs::remove_all(dir);
}

}  // namespace
