#pragma once
// What a simulation gathers, per block of paid games, and how blocks merge.
// An observation is one paid game together with the free spins it triggers;
// every figure of the report is computed from these sums. Blocks merge in
// block order only, so the result does not depend on the thread count.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvolo::sim {

// The parts of the return, in report order.
enum Component { LineWins, ScatterPays, FreeSpins, Jackpot, BonusWheel, RiskGame, Booster };
inline constexpr int kComponents = 7;
inline constexpr std::array<const char*, kComponents> kComponentNames = {
    "lineWins", "scatterPays", "freeSpins", "jackpot", "bonusWheel", "riskGame", "booster"};

// Win buckets in multiples of the bet of the paid game.
inline constexpr int kBuckets = 8;
inline constexpr std::array<const char*, kBuckets> kBucketNames = {
    "0", "<=1x", "<=2x", "<=5x", "<=10x", "<=100x", "<=1000x", ">1000x"};
int bucketOf(double multiple);

// Sums over a set of observations (one tier's, or all of them).
struct ObservationSums {
    long long games = 0;     // paid games (observations)
    long long spins = 0;     // evaluated spins, free ones included
    long long hits = 0;      // observations that won something
    long long spinHits = 0;  // spins that won something
    long long totalBet = 0;
    long long totalWin = 0;
    std::array<long long, kComponents> parts{};
    long double sumX = 0, sumX2 = 0;  // win / bet per observation
    std::array<long long, kBuckets> buckets{};
    // Observations with at least one: free-spin series triggered by the paid
    // spin, retrigger, bonus (three bonus symbols), jackpot, booster start.
    long long freeSpinTriggers = 0, retriggers = 0, bonusTriggers = 0, jackpotTriggers = 0,
              boosterTriggers = 0;
    long long freeSpinsPlayed = 0;
    long long biggestWin = 0;
    long long biggestWinGame = -1;  // global index of that paid game

    void merge(const ObservationSums& o);
};

// One observation as it is being collected.
struct Observation {
    long long index = 0;  // global paid-game index
    int tierTable = 0;    // table in force on the paid spin
    long long bet = 0;
    std::array<long long, kComponents> parts{};
    long long spins = 0, spinHits = 0, freeSpins = 0;
    bool freeSpinTrigger = false, retrigger = false, bonus = false, jackpot = false,
         booster = false;
};

struct BlockResult {
    ObservationSums all;
    std::array<ObservationSums, 3> byTable;  // first-play, beginner, regular
    bool done = false;
    std::string perSpin;  // JSON lines, when asked for
};

// Adds a finished observation.
void addObservation(ObservationSums& sums, const Observation& o);

}  // namespace tarvolo::sim
