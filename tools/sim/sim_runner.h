#pragma once
// Runs a simulation: the paid games split into fixed blocks, each block played
// by its own machine on its own random stream (the seed and the block number),
// blocks spread over threads and merged in block order. The same seed gives
// the same result at any thread count.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/sim/sim_machine.h"
#include "tools/sim/sim_stats.h"

namespace tarvolo::sim {

struct SimOptions {
    std::string game = "Game";
    long long games = 1000000;  // paid games; their free spins come on top
    int betIndex = 0;
    int lines = 9;
    int threads = 1;
    std::uint64_t seed = 1;
    Tier tier = Tier::Regular;
    int riskGuesses = 0;            // 0: the risk game is not played
    long long sessionGames = 1000;  // as-played: paid games per player
    long long blockGames = 65536;
    bool perSpin = false;  // collect the per-spin lines
};

struct SimResult {
    SimOptions options;
    ObservationSums all;
    std::array<ObservationSums, 3> byTable;
    // Cumulative (paid games, RTP) after each finished block.
    std::vector<std::pair<long long, double>> convergence;
    long long blocksDone = 0, blocksTotal = 0;
    bool interrupted = false;
};

// The machine options of a tier.
SimMachine::Options machineOptions(const SimOptions& options);
// The random stream of a block.
std::uint64_t blockSeed(std::uint64_t seed);

// Plays one block (paid games [first, first + count)) into `out`; per-spin
// lines go to out.perSpin when options.perSpin.
void playBlock(const SimGame& game, const SimOptions& options, long long block, BlockResult& out);

struct Progress {
    long long gamesDone = 0, gamesTotal = 0;
};

// Runs the simulation. `stop` (may be null) ends it early: the result then
// holds the blocks finished in order before the first unfinished one.
// `onProgress` is called about five times a second from the calling thread;
// `onPerSpin` receives the per-spin lines of each block, in block order.
SimResult runSimulation(const SimGame& game, const SimOptions& options,
                        const std::atomic<bool>* stop,
                        const std::function<void(const Progress&)>& onProgress = {},
                        const std::function<void(const std::string&)>& onPerSpin = {});

}  // namespace tarvolo::sim
