// The slot simulator's speed beside its limit, in one run, on one core each:
//   BM_BareLoop       the evaluation of a window without the engine or allowances:
//                     15 reel-step symbols drawn, nine lines evaluated, paid;
//   BM_BareReels      the same with every reel step of a spin drawn (90 draws);
//   BM_SimulatorSpin  the simulator's fast path: allowances, reel steps, result
//                     control, expansion, evaluation, features and the time model.
// Each reports spins per second ("spins_per_s"); the simulator's aim is at
// least half the bare loop. BM_SimulatorThreads runs the whole simulation
// (blocks over 2 threads) and reports spins per second per core and the
// minutes 10^9 paid games would take on 2 cores.
#include <benchmark/benchmark.h>

#include <chrono>

#include "slots/pay_data.h"
#include "slots/spin_outcome.h"
#include "slots/win_evaluation.h"
#include "tools/sim/sim_machine.h"
#include "tools/sim/sim_random.h"
#include "tools/sim/sim_runner.h"

namespace {

using namespace tarvolo;

const sim::SimGame& game() {
    static sim::SimGame g = [] {
        std::string error;
        sim::SimGame loaded = sim::loadSimGame("Game", error);
        if (!error.empty()) throw std::runtime_error(error);
        return loaded;
    }();
    return g;
}

void BM_BareLoop(benchmark::State& state) {
    const auto& symbols = game().symbols;
    sim::SimRandom rng(1, 2);
    double paid = 0;
    for (auto _ : state) {
        slots::Window w;
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 3; ++r)
                w[c * 3 + r] = slots::reelStepSymbol(rng, c, symbols.totalSymbols, 5);
        paid += slots::evaluateWindow(w, 9, false, -1, symbols).paid;
    }
    benchmark::DoNotOptimize(paid);
    state.counters["spins_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareReels(benchmark::State& state) {
    const auto& symbols = game().symbols;
    sim::SimRandom rng(1, 2);
    double paid = 0;
    for (auto _ : state) {
        slots::Window w;
        for (int c = 0; c < 5; ++c)
            for (int step = 0; step < slots::reelSteps(c); ++step) {
                int s = slots::reelStepSymbol(rng, c, symbols.totalSymbols, 5);
                // Draws 5, 4 and 3 before the end fill window rows 0, 1 and 2.
                int row = step - slots::reelSteps(c) + 5;
                if (row >= 0 && row < 3) w[c * 3 + row] = s;
            }
        paid += slots::evaluateWindow(w, 9, false, -1, symbols).paid;
    }
    benchmark::DoNotOptimize(paid);
    state.counters["spins_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SimulatorSpin(benchmark::State& state) {
    sim::SimRandom rng(1, 2);
    sim::SimMachine::Options o;
    o.totalSpin = 101;
    sim::SimMachine machine(game(), rng, o);
    machine.startLikeScene();
    double won = 0;
    for (auto _ : state) won += machine.spin().lineWin;
    benchmark::DoNotOptimize(won);
    state.counters["spins_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SimulatorThreads(benchmark::State& state) {
    sim::SimOptions o;
    o.games = 4000000;
    o.threads = 2;
    o.seed = 9;
    long long spins = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        sim::SimResult r = sim::runSimulation(game(), o, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        spins += r.all.spins;
        benchmark::DoNotOptimize(r.all.totalWin);
    }
    double perCore = double(spins) / seconds / o.threads;
    state.counters["spins_per_s_per_core"] = benchmark::Counter(perCore);
    // Paid games run about 1.6 % longer with their free spins.
    state.counters["minutes_1e9_on_2_cores"] = benchmark::Counter(1e9 * 1.016 / (perCore * 2) / 60);
}

}  // namespace

BENCHMARK(BM_BareLoop);
BENCHMARK(BM_BareReels);
BENCHMARK(BM_SimulatorSpin);
BENCHMARK(BM_SimulatorThreads)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
