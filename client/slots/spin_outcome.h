#pragma once
// The outcome of a slot spin as plain computation, free of scenes, tiles and
// timers: the symbol set of a game, the allowances of a spin, the symbol a
// reel step draws, the reel step schedule and result control on a stopping
// reel. SlotMachine calls these with its own state, and the simulator calls
// the very same functions, so both draw the same random numbers in the same
// order. Win evaluation and payout live in win_evaluation.h.
#include <array>
#include <vector>

#include "engine/device/random.h"
#include "slots/pay_table.h"

namespace tarvolo::slots {

// The symbols of one game as the outcome needs them: the id of the last
// symbol of each special kind (-1 when missing), the Normal ids in list order
// and each symbol's multipliers by run length (missing entries pay 0).
struct SymbolSet {
    int totalSymbols = 0;
    int scatter = -1, wild = -1, bonus = -1, other = -1;
    std::vector<int> normals;
    std::vector<std::array<int, 5>> pays;

    // The set of a pay table's symbol list, special kinds recorded as start-up does.
    static SymbolSet fromPays(const std::vector<SettingPay>& settingPays);
    // The multiplier of a run of n of `symbol` (0 for an unknown symbol or n outside 1..5).
    int pay(int symbol, int n) const {
        if (symbol < 0 || symbol >= int(pays.size()) || n < 1 || n > 5) return 0;
        return pays[symbol][n - 1];
    }
    // The shortest paying run of a symbol; 3 when none pays or the id is unknown.
    int shortestPayingRun(int symbol) const;
};

// What a spin may show; drawn once before the reels start.
struct SpinAllowances {
    bool wild = false;        // a third (or later) wild
    bool scatter = false;     // scatters not limited
    bool twoScatter = false;  // up to two scatters
    bool bonus = false;       // a third (or later) bonus symbol
    bool other = false;       // one booster symbol
    bool win = false;         // line wins
};

// The allowances for the uniform draw v, by the tier of totalSpin (-1 first
// play, up to 100 beginner, then regular), the booster and the free spins left.
SpinAllowances allowancesFor(float v, int totalSpin, bool boosterRunning, int freeSpinsLeft);

// A random Normal symbol id (one draw), -1 (no draw) when the game has none.
int randomNormal(engine::RandomSource& rng, const SymbolSet& symbols);

// The symbol a reel step gives the tile that enters reel `reel`: the outer
// reels never receive the last symbol of the list. -1 (no draw) when there is
// nothing to draw from.
int reelStepSymbol(engine::RandomSource& rng, int reel, int totalSymbols, int reelCount);

// The step counts of a spin's reels: reel c takes 8 + 5c steps, 0.05 s apart;
// an anticipation request on reel c adds 7c steps.
inline constexpr int reelSteps(int reel) { return 8 + 5 * reel; }
inline constexpr int kAnticipationStepsPerReel = 7;
inline constexpr float kReelStepSeconds = 0.05f;
// Draws of the random symbol when a free-spin series starts; the last one stands.
inline constexpr int kSeriesSymbolDraws = 13;

// One run of the step scheduler: the action of this step and what follows it.
struct RepeatStep {
    bool stop = false;        // the final step (callback3), else a scroll (callback1)
    bool finished = false;    // no step follows
    bool lastScroll = false;  // the next step is the stop (callback2 now)
};

// The step scheduler's count: `count` steps, extended once per anticipation
// request on column `col` (-1: a plain repeat without requests).
class RepeatCounter {
  public:
    RepeatCounter(int count, int col) : count_(count), col_(col) {}
    // Takes the next step, honouring (and clearing) an anticipation request first.
    // Inline: the simulator takes a hundred of these per spin.
    RepeatStep next(std::vector<bool>& wassc) {
        RepeatStep step;
        if (count_ <= 1) {
            step.stop = true;
        } else if (col_ != -1 && col_ < int(wassc.size()) && wassc[col_]) {
            count_ += kAnticipationStepsPerReel * col_;
            wassc[col_] = false;
        }
        --count_;
        step.finished = count_ < 1;
        step.lastScroll = !step.finished && count_ == 1;
        return step;
    }
    int count() const { return count_; }

  private:
    int count_;
    int col_;
};

// What result control decided on a stopping reel besides its symbols.
struct ReelStopEvents {
    // Elements of the scatter sound list to play, in landing order (not yet clamped).
    std::array<int, 15> scatterSounds{};
    int scatterSoundCount = 0;
    // Anticipation started at this reel: its effect hides, the later reels' show.
    bool anticipation = false;
    // Two scatters show: this stopped reel's anticipation effect goes out.
    bool anticipationStops = false;
};

// Result control of one spin: the allowances, the per-spin counters and the
// window so far; changeResult enforces them on each stopping reel.
struct ResultControl {
    SpinAllowances allow;
    int sScatter = 0;
    int sOther = 0;
    // Window symbols of the reels stopped so far, reel by reel, cells 2, 3, 4.
    std::array<int, 15> result{};
    int resultSize = 0;
    // Reels already given their anticipation steps in this spin: each later reel
    // is asked once, by the first reel that shows the second scatter.
    std::array<bool, 8> anticipated{};

    // Enforces the allowances on the three window symbols (cells 2, 3, 4) of
    // reel `column`, replacing with random Normal symbols from rng; marks
    // anticipation requests in wassc; appends the reel to `result`.
    ReelStopEvents changeResult(int column, std::array<int, 3>& tiles, engine::RandomSource& rng,
                                const SymbolSet& symbols, int indexRandom, int reelCount,
                                std::vector<bool>& wassc);
};

}  // namespace tarvolo::slots
