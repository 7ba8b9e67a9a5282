// The simulator's figures: the same report at any thread count, a hand-made
// reel set whose return is known in closed form, and a fixed report layout.
#include "tools/sim/sim_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "slots/pay_data.h"
#include "tools/sim/sim_runner.h"

namespace tarvolo::sim {
namespace {

SimGame shippedGame(const std::string& name) {
    std::string error;
    SimGame g = loadSimGame(name, error);
    EXPECT_TRUE(error.empty()) << error;
    return g;
}

TEST(SimReport, TheSameSeedGivesTheSameReportAtOneTwoAndFiveThreads) {
    SimGame game = shippedGame("Game2");
    SimOptions o;
    o.game = "Game2";
    o.games = 24000;
    o.blockGames = 2000;
    o.seed = 77;
    o.tier = Tier::AsPlayed;
    o.sessionGames = 500;
    o.riskGuesses = 1;
    o.perSpin = true;
    std::string reference, referenceSheet, referenceSpins;
    for (int threads : {1, 2, 5}) {
        o.threads = threads;
        std::string spins;
        SimResult r =
            runSimulation(game, o, nullptr, {}, [&](const std::string& s) { spins += s; });
        ASSERT_FALSE(r.interrupted);
        std::string report = prettyJson(reportJson(r, game));
        std::string sheet = parSheet(r, game, "tarvolo sim --game Game2");
        if (threads == 1) {
            reference = report;
            referenceSheet = sheet;
            referenceSpins = spins;
            // Enough play to make a difference visible: wins, series and risk results.
            EXPECT_GT(r.all.totalWin, 0);
            EXPECT_GT(r.all.freeSpinTriggers, 0);
            EXPECT_NE(r.all.parts[RiskGame], 0);
            continue;
        }
        EXPECT_EQ(report, reference) << threads << " threads";
        EXPECT_EQ(sheet, referenceSheet) << threads << " threads";
        EXPECT_EQ(spins, referenceSpins) << threads << " threads";
    }
    // Another seed plays other games.
    o.seed = 78;
    o.threads = 2;
    EXPECT_NE(prettyJson(reportJson(runSimulation(game, o, nullptr), game)), reference);
}

// Five Normal symbols and nothing else: no wilds, scatters or features, so
// result control only keeps reel 1 apart from reel 0 on spins without the
// win allowance, and a spin with it shows independent uniform reels (the
// outer reels never the last symbol).
SimGame handMadeGame() {
    std::vector<slots::SettingPay> pays(5);
    const int table[5][5] = {{0, 2, 5, 20, 100},
                             {0, 1, 4, 10, 50},
                             {0, 0, 3, 8, 40},
                             {0, 1, 2, 6, 25},
                             {0, 3, 10, 30, 200}};
    for (int s = 0; s < 5; ++s) {
        pays[s].tyleStyle = slots::TyleStyle::Normal;
        pays[s].tylePay.assign(table[s], table[s] + 5);
    }
    SimGame g;
    g.name = "HandMade";
    g.symbols = slots::SymbolSet::fromPays(pays);
    g.bonusFeature = false;
    g.boosterFeature = false;
    return g;
}

TEST(SimReport, AHandMadeReelSetReturnsItsClosedFormRtpWithinTheInterval) {
    SimGame game = handMadeGame();
    const int M = 5;
    // Line symbol s on reel 0 (one of M - 1); reels 1 to 3 match with 1/M each,
    // reel 4 with 1/(M - 1).
    const auto& p = game.symbols.pays;
    double perLine = 0;
    for (int s = 0; s < M - 1; ++s) {
        double q = 1.0 / M, q4 = 1.0 / (M - 1);
        double run2 = q * (1 - q), run3 = q * q * (1 - q), run4 = q * q * q * (1 - q4),
               run5 = q * q * q * q4;
        perLine += (run2 * p[s][1] + run3 * p[s][2] + run4 * p[s][3] + run5 * p[s][4]) / (M - 1);
    }
    // The regular table allows line wins when float(v) >= 0.9f, v uniform in [0, 1].
    double allowWin = 1.0 - (double(0.9f) - std::ldexp(1.0, -25));
    double expected = allowWin * perLine;  // every line returns perLine x line bet

    SimOptions o;
    o.game = "HandMade";
    o.games = 400000;
    o.threads = 2;
    o.seed = 5;
    SimResult r = runSimulation(game, o, nullptr);
    boost::json::object j = reportJson(r, game);
    double low = j.at("confidence").at("99").at("low").as_double();
    double high = j.at("confidence").at("99").at("high").as_double();
    EXPECT_LE(low, expected);
    EXPECT_GE(high, expected);
    // The interval is tight enough to mean something.
    EXPECT_LT(high - low, 0.2 * expected);
    EXPECT_EQ(r.all.parts[LineWins], r.all.totalWin);
}

void keyPaths(const boost::json::value& v, const std::string& at, std::vector<std::string>& out) {
    if (!v.is_object()) return;
    for (const auto& kv : v.get_object()) {
        std::string path = at + "/" + std::string(kv.key());
        out.push_back(path);
        keyPaths(kv.value(), path, out);
    }
}

TEST(SimReport, ReportKeysComeInAFixedOrder) {
    SimGame game = shippedGame("Game");
    SimOptions o;
    o.games = 3000;
    o.blockGames = 1000;
    std::vector<std::string> paths;
    keyPaths(reportJson(runSimulation(game, o, nullptr), game), "", paths);
    std::string joined;
    for (const auto& p : paths)
        if (std::count(p.begin(), p.end(), '/') <= 2) joined += p + "\n";
    EXPECT_EQ(joined,
              "/game\n/tier\n/seed\n/complete\n/paidGames\n/paidGamesAsked\n/spins\n/freeSpins\n"
              "/lines\n/betIndex\n/lineBet\n/totalBet\n/blockGames\n/sessionGames\n"
              "/strategy\n/strategy/bonusWheel\n/strategy/riskGame\n/strategy/jackpot\n"
              "/strategy/booster\n"
              "/totals\n/totals/bet\n/totals/win\n/totals/lineWins\n/totals/scatterPays\n"
              "/totals/freeSpins\n/totals/jackpot\n/totals/bonusWheel\n/totals/riskGame\n"
              "/totals/booster\n"
              "/rtp\n/rtp/overall\n/rtp/lineWins\n/rtp/scatterPays\n/rtp/freeSpins\n"
              "/rtp/jackpot\n/rtp/bonusWheel\n/rtp/riskGame\n/rtp/booster\n"
              "/confidence\n/confidence/90\n/confidence/95\n/confidence/99\n"
              "/hitFrequency\n/spinHitFrequency\n/sdPerPaidGame\n/volatilityIndex\n"
              "/triggers\n/triggers/freeSpins\n/triggers/retrigger\n/triggers/bonus\n"
              "/triggers/jackpot\n/triggers/booster\n/averageFreeSpinsPerSeries\n"
              "/biggestWin\n/biggestWin/win\n/biggestWin/timesBet\n/biggestWin/paidGame\n"
              "/winBuckets\n/winBuckets/0\n/winBuckets/<=1x\n/winBuckets/<=2x\n"
              "/winBuckets/<=5x\n/winBuckets/<=10x\n/winBuckets/<=100x\n/winBuckets/<=1000x\n"
              "/winBuckets/>1000x\n/convergence\n"
              "/tiers\n/tiers/first-play\n/tiers/beginner\n/tiers/regular\n");
}

TEST(SimReport, ClopperPearsonMatchesKnownIntervals) {
    // 0 of 10: [0, 0.3085]; 5 of 10: [0.1871, 0.8129] (95 %).
    auto [lo0, hi0] = clopperPearson(0, 10, 0.95);
    EXPECT_EQ(lo0, 0);
    EXPECT_NEAR(hi0, 0.30850, 1e-4);
    auto [lo5, hi5] = clopperPearson(5, 10, 0.95);
    EXPECT_NEAR(lo5, 0.18709, 1e-4);
    EXPECT_NEAR(hi5, 0.81291, 1e-4);
}

TEST(SimReport, AStopWritesOnlyTheBlocksFinishedInOrder) {
    SimGame game = shippedGame("Game3");
    SimOptions o;
    o.games = 10000;
    o.blockGames = 1000;
    std::atomic<bool> stop{true};
    SimResult r = runSimulation(game, o, &stop);
    EXPECT_TRUE(r.interrupted);
    EXPECT_EQ(r.all.games, r.blocksDone * 1000);
    EXPECT_FALSE(reportJson(r, game).at("complete").as_bool());
}

}  // namespace
}  // namespace tarvolo::sim
