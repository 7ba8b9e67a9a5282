#pragma once
// Win evaluation of a settled window as plain computation: the random-symbol
// expansion of a free-spin series, the pay lines, the scatter, bonus and
// booster counts, and the payout of the spin. SlotMachine and the simulator
// both call these.
#include <array>

#include "slots/pay_data.h"
#include "slots/spin_outcome.h"

namespace tarvolo::slots {

// The fifteen window symbols, reel by reel: element reel * 3 + row (row 0 is
// cell 2). -1 where a tile is missing.
using Window = std::array<int, 15>;
inline int windowAt(const Window& w, int reel, int row) { return w[reel * 3 + row]; }

// The random-symbol expansion of a window: whether it runs, the scatters it
// sees before converting, and which tiles turn into the random symbol, in order.
struct ExpansionPlan {
    bool expand = false;
    int scatters = 0;
    bool awardsFreeSpins = false;
    std::array<int, 15> converted{};  // window indexes
    int convertedCount = 0;
};

// The expansion of `window` for the random symbol (none when indexRandom is -1
// or it shows on fewer reels than its shortest paying run).
ExpansionPlan planExpansion(const Window& window, int indexRandom, const SymbolSet& symbols);

struct LineWin {
    int line = 0;
    int symbol = 0;
    int count = 0;
};

// What the window shows and pays, in multipliers of the line bet.
struct WindowEvaluation {
    int scatters = 0, bonuses = 0, boosters = 0;
    int boosterRow = 0, boosterReel = 0;  // of the last booster symbol found
    std::array<LineWin, PayData::lineCount> wins{};
    int winCount = 0;
    double paid = 0;  // sum of the winning lines' multipliers
    bool fiveWild = false;
};

// Evaluates pay lines 0..lanes-1 and counts the special symbols. keepCheck is
// random-symbol mode: the random symbol and wilds count anywhere on a line.
WindowEvaluation evaluateWindow(const Window& window, int lanes, bool keepCheck, int indexRandom,
                                const SymbolSet& symbols);

// The money and free spins a spin's evaluation pays.
struct SpinPayout {
    double lineWin = 0;        // paid multipliers x line bet
    bool scatterPays = false;  // exactly two scatters
    double scatterPay = 0;     // 2 x total bet when they do
    int freeSpinsAwarded = 0;  // by the evaluation (three or more scatters)
    bool jackpot = false;      // a five-wild line
};

// seriesAwarded: the random-symbol expansion already awarded this spin's
// free-spin series (three scatters before it); the evaluation then awards no
// series and no scatter pay for the same scatters.
SpinPayout payoutOf(const WindowEvaluation& eval, double bet, double totalBet,
                    bool seriesAwarded = false);

}  // namespace tarvolo::slots
