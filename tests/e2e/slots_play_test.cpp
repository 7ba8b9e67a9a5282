// Each slot game played headless by the built `tarvolo` with its script
// (tests/e2e/slots/<game>.script): the wheel, a spin, automatic play, the pay
// table and the risk game, against the embedded services on a loopback port.
// The script checks the balance after each of them; afterwards the device's
// slot ledger must add up to the last balance the script saw, with every spin
// charged once and paid once. The screenshots are kept in
// <build>/e2e-screenshots for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "build_paths.h"

namespace {

namespace fs = std::filesystem;

class SlotsPlay : public ::testing::TestWithParam<const char*> {};

// The last balance the script expects to read ("6,605,000" -> 6605000), -1 for none.
long long lastExpectedBalance(const fs::path& script) {
    std::ifstream in(script);
    std::string line;
    long long last = -1;
    const std::string prefix = "expect-text **/Money/Value ";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string digits;
        for (char c : line.substr(prefix.size()))
            if (c >= '0' && c <= '9') digits += c;
        last = std::stoll(digits);
    }
    return last;
}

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

    // The ledger: "seq reason amount balance spin" lines.
    std::ifstream ledger(profile / "slot_ledger.txt");
    ASSERT_TRUE(ledger.good());
    long long sum = 0, lastBalance = -1;
    std::map<long long, std::pair<int, int>> spins;  // id -> charges, pays
    std::string line;
    while (std::getline(ledger, line)) {
        std::istringstream f(line);
        long long seq = 0, amount = 0, balance = 0, spin = 0;
        std::string reason;
        ASSERT_TRUE(f >> seq >> reason >> amount >> balance >> spin) << line;
        sum += amount;
        EXPECT_EQ(balance, sum) << line;
        lastBalance = balance;
        if (reason == "bet" || reason == "free-spin") ++spins[spin].first;
        if (reason == "line-win" || reason == "free-spin-win") ++spins[spin].second;
    }
    EXPECT_EQ(lastBalance, lastExpectedBalance(script));
    EXPECT_GE(spins.size(), 3u);
    for (const auto& [id, counts] : spins) {
        EXPECT_EQ(counts.first, 1) << "spin " << id << " charged";
        EXPECT_EQ(counts.second, 1) << "spin " << id << " paid";
    }
    std::error_code ec;
    fs::remove_all(profile, ec);
}

INSTANTIATE_TEST_SUITE_P(EachGame, SlotsPlay, ::testing::Values("game", "game2", "game3"));

}  // namespace
