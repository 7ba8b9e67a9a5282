/*
 * Plays the paid games in blocks on several threads and folds the blocks into one result. In
 * runSimulation, workers claim block numbers from a shared counter, and playBlock turns each paid
 * game with its free spins into one Observation, added to the sums in that block's own slot. Done
 * flags hand filled slots to the calling thread, which merges them strictly by block number, so
 * thread timing cannot change the sums.
 */
#include "tools/sim/sim_runner.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/device/random.h"
#include "tools/sim/sim_random.h"

namespace tarvolo::sim {

// Beginner and AsPlayed both start with totalSpin 0; here only pinBeginner sets them apart, and
// playBlock calls newPlayer just for AsPlayed.
SimMachine::Options machineOptions(const SimOptions& o) {
    SimMachine::Options m;
    m.lanes = o.lines;
    m.betIndex = o.betIndex;
    m.risk.colourGuesses = o.riskGuesses;
    switch (o.tier) {
        case Tier::FirstPlay:
            m.totalSpin = -1;
            break;
        case Tier::Beginner:
            m.totalSpin = 0;
            m.pinBeginner = true;
            break;
        case Tier::Regular:
            m.totalSpin = 101;
            break;
        case Tier::AsPlayed:
            m.totalSpin = 0;
            break;
    }
    return m;
}

// The same value for every block: playBlock hands the block number to SimRandom separately, and
// that number keeps the streams apart.
std::uint64_t blockSeed(std::uint64_t seed) { return engine::purposeSeed(seed, "slots"); }

namespace {

// Appends one JSON object and a newline per spin. Brackets opened by one format string are closed
// by a later one, so the order of the calls matters; doubled braces are fmt's escape for a literal
// brace.
void appendSpinLine(std::string& out, long long game, const SpinRecord& r) {
    fmt::format_to(std::back_inserter(out), "{{\"game\":{},\"paid\":{},\"table\":{},", game,
                   r.paid ? "true" : "false", r.tierTable);
    fmt::format_to(std::back_inserter(out),
                   "\"allow\":{{\"wild\":{},\"scatter\":{},\"twoScatter\":{},\"bonus\":{},"
                   "\"other\":{},\"win\":{}}},",
                   r.allow.wild, r.allow.scatter, r.allow.twoScatter, r.allow.bonus, r.allow.other,
                   r.allow.win);
    out += "\"window\":[";
    for (int i = 0; i < 15; ++i)
        fmt::format_to(std::back_inserter(out), "{}{}", i ? "," : "", r.window[i]);
    fmt::format_to(std::back_inserter(out), "],\"randomSymbol\":{},\"lineWins\":[", r.indexRandom);
    for (int i = 0; i < r.eval.winCount; ++i)
        fmt::format_to(std::back_inserter(out), "{}{{\"line\":{},\"symbol\":{},\"count\":{}}}",
                       i ? "," : "", r.eval.wins[i].line, r.eval.wins[i].symbol,
                       r.eval.wins[i].count);
    fmt::format_to(std::back_inserter(out),
                   "],\"scatters\":{},\"bonus\":{},\"boosters\":{},\"payout\":{:.0f},"
                   "\"lineWin\":{:.0f},\"scatterPay\":{:.0f},\"jackpot\":{:.0f},\"risk\":{:.0f},"
                   "\"freeSpinsAwarded\":{},\"freeSpinsLeft\":{},\"balance\":{:.0f}}}\n",
                   r.eval.scatters, r.eval.bonuses, r.eval.boosters,
                   r.lineWin + r.scatterPay + r.jackpot + r.risk, r.lineWin, r.scatterPay,
                   r.jackpot, r.risk, r.freeSpinsAwarded, r.freeSpinsLeft, r.balance);
}

}  // namespace

void playBlock(const SimGame& game, const SimOptions& options, long long block, BlockResult& out) {
    SimRandom rng(blockSeed(options.seed), std::uint64_t(block));
    SimMachine machine(game, rng, machineOptions(options));
    machine.startLikeScene();
    long long first = block * options.blockGames;
    // The last block may be short: 1000000 games in blocks of 65536 make 16 blocks, and block 15
    // plays games 983040 to 999999, which is 16960 games.
    long long last = std::min(options.games, first + options.blockGames);
    for (long long g = first; g < last; ++g) {
        // Counted on the global game index: with sessionGames at 1000, games 0, 1000, 2000 and so
        // on start a new player, whichever block holds them.
        if (options.tier == Tier::AsPlayed && g % options.sessionGames == 0) machine.newPlayer();
        Observation obs;
        obs.index = g;
        obs.bet = std::llround(machine.totalBet());
        bool firstSpin = true;
        do {
            SpinRecord r = machine.spin();
            if (options.perSpin) appendSpinLine(out.perSpin, g, r);
            long long line = std::llround(r.lineWin), scatter = std::llround(r.scatterPay);
            // The paid spin alone sets tierTable, so the whole game is booked under that table.
            // Line and scatter wins of later spins go to FreeSpins, while jackpot and risk amounts
            // keep their own parts on every spin.
            if (firstSpin) {
                obs.tierTable = r.tierTable;
                obs.parts[LineWins] += line;
                obs.parts[ScatterPays] += scatter;
                obs.freeSpinTrigger = r.freeSpinsAwarded > 0;
            } else {
                obs.parts[FreeSpins] += line + scatter;
                obs.freeSpins += 1;
                obs.retrigger = obs.retrigger || r.freeSpinsAwarded > 0;
            }
            obs.parts[Jackpot] += std::llround(r.jackpot);
            obs.parts[RiskGame] += std::llround(r.risk);
            obs.bonus = obs.bonus || r.bonusTriggered;
            obs.jackpot = obs.jackpot || r.eval.fiveWild;
            obs.booster = obs.booster || r.boosterStarted;
            obs.spins += 1;
            // Risk winnings are left out of this test, though they do count in the observation's
            // total win.
            if (r.lineWin + r.scatterPay + r.jackpot > 0) obs.spinHits += 1;
            firstSpin = false;
        } while (machine.freeSpinsLeft() > 0);
        addObservation(out.all, obs);
        addObservation(out.byTable[obs.tierTable], obs);
    }
    out.done = true;
}

SimResult runSimulation(const SimGame& game, const SimOptions& options,
                        const std::atomic<bool>* stop,
                        const std::function<void(const Progress&)>& onProgress,
                        const std::function<void(const std::string&)>& onPerSpin) {
    SimResult result;
    result.options = options;
    const long long blocks = (options.games + options.blockGames - 1) / options.blockGames;
    result.blocksTotal = blocks;
    std::vector<BlockResult> results(size_t(std::max<long long>(blocks, 0)));
    auto doneFlags = std::make_unique<std::atomic<bool>[]>(results.size() + 1);
    std::atomic<long long> nextBlock{0};
    std::atomic<long long> gamesDone{0};
    std::mutex mutex;
    std::condition_variable wake;
    auto stopped = [&] { return stop && stop->load(std::memory_order_relaxed); };

    auto worker = [&] {
        for (;;) {
            if (stopped()) return;
            // Each number is handed out once, in rising order. The stop flag is read before a
            // claim, not during a block, so a claimed block is played to its end.
            long long b = nextBlock.fetch_add(1);
            if (b >= blocks) return;
            playBlock(game, options, b, results[size_t(b)]);
            // Must come before the flag is set: from then on the merging thread may reset this
            // slot.
            gamesDone.fetch_add(results[size_t(b)].all.games);
            {
                // Holding the mutex keeps the store from falling between the waiter's check and
                // its sleep, where the wake-up would be lost and the merge delayed until the
                // timeout.
                std::lock_guard lock(mutex);
                doneFlags[size_t(b)].store(true, std::memory_order_release);
            }
            wake.notify_one();
        }
    };
    int threads = std::max(1, options.threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);

    // Merge (and hand out per-spin lines) in block order while the workers run.
    long long merged = 0;
    auto mergeReady = [&] {
        // The acquire load pairs with the worker's release store, so a set flag means the slot's
        // data is visible. The loop halts at the first unfinished block, even when later ones are
        // ready.
        while (merged < blocks && doneFlags[size_t(merged)].load(std::memory_order_acquire)) {
            BlockResult& r = results[size_t(merged)];
            result.all.merge(r.all);
            for (int t = 0; t < 3; ++t) result.byTable[t].merge(r.byTable[t]);
            double rtp = result.all.totalBet > 0
                             ? double(result.all.totalWin) / double(result.all.totalBet)
                             : 0;
            result.convergence.emplace_back(result.all.games, rtp);
            if (onPerSpin && !r.perSpin.empty()) onPerSpin(r.perSpin);
            r = BlockResult{};
            ++merged;
        }
    };
    auto lastReport = std::chrono::steady_clock::now();
    for (;;) {
        mergeReady();
        bool finished = merged >= blocks;
        if (onProgress) {
            auto now = std::chrono::steady_clock::now();
            if (finished || now - lastReport >= std::chrono::milliseconds(200)) {
                onProgress({gamesDone.load(), options.games});
                lastReport = now;
            }
        }
        if (finished || stopped()) break;
        // Woken by every finished block; the timeout only paces the progress line
        // and notices a stop request.
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(200), [&] {
            return stopped() || (merged < blocks && doneFlags[size_t(merged)].load());
        });
    }
    for (auto& t : pool) t.join();
    // Claims leave no gaps and claimed blocks are finished even after a stop, so once the threads
    // are joined this merges every block that was started.
    mergeReady();
    result.blocksDone = merged;
    // A stop that arrives after the last block was claimed does not count as an interruption.
    result.interrupted = merged < blocks;
    return result;
}

}  // namespace tarvolo::sim
