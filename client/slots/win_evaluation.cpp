/*
 * Works out what a settled window pays without changing any outside state. For a free-spin series,
 * planning comes first and only reports which tiles should turn into the random symbol; the window
 * is const, so converting it is left to the caller. Evaluation then adds up line multipliers and
 * counts special symbols, and the payout step scales the sum by the bet.
 */
#include "slots/win_evaluation.h"

namespace tarvolo::slots {

ExpansionPlan planExpansion(const Window& window, int indexRandom, const SymbolSet& symbols) {
    ExpansionPlan plan;
    if (indexRandom == -1) return plan;
    auto reelShows = [&](int reel) {
        for (int k = 0; k < 3; ++k)
            if (window[reel * 3 + k] == indexRandom) return true;
        return false;
    };
    int reels = 0;
    for (int reel = 0; reel < 5; ++reel) reels += reelShows(reel) ? 1 : 0;
    // Counts reels, not tiles, and they need not be adjacent: with a shortest run of 3, reels 0, 2
    // and 4 are enough, while three symbols on one reel count once.
    if (reels < symbols.shortestPayingRun(indexRandom)) return plan;
    plan.expand = true;
    // Scatters are counted over the whole window now because converting may overwrite some of
    // them.
    for (int t : window) plan.scatters += t == symbols.scatter ? 1 : 0;
    plan.awardsFreeSpins = plan.scatters >= 3;
    for (int reel = 0; reel < 5; ++reel) {
        if (!reelShows(reel)) continue;
        for (int k = 0; k < 3; ++k)
            if (window[reel * 3 + k] != indexRandom)
                plan.converted[plan.convertedCount++] = reel * 3 + k;
    }
    return plan;
}

WindowEvaluation evaluateWindow(const Window& window, int lanes, bool keepCheck, int indexRandom,
                                const SymbolSet& symbols) {
    WindowEvaluation e;
    const int wild = symbols.wild, scatter = symbols.scatter;
    // Scatter, bonus and booster symbols anywhere in the window, rows outer, reels inner.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 5; ++c) {
            int t = windowAt(window, c, r);
            if (t == scatter) ++e.scatters;
            if (t == symbols.bonus) ++e.bonuses;
            if (t == symbols.other) {
                ++e.boosters;
                e.boosterRow = r;
                e.boosterReel = c;
            }
        }
    }
    // The pay lines.
    for (int L = 0; L < lanes && L < PayData::lineCount; ++L) {
        int sym[5];
        for (int c = 0; c < 5; ++c) sym[c] = windowAt(window, c, PayData::line[L][c]);
        bool allWild = true;
        for (int c = 0; c < 5; ++c) allWild = allWild && sym[c] == wild;
        if (!keepCheck) {
            // The first symbol that is not wild names the line, so leading wilds join its run; a
            // line of five wilds keeps wild as its symbol.
            int lineSymbol = wild;
            for (int c = 0; c < 5; ++c) {
                if (sym[c] != wild) {
                    lineSymbol = sym[c];
                    break;
                }
            }
            // The run starts on reel 0 and ends at the first mismatch: wild, A, A, B, A gives n =
            // 3, and the last A is lost. Wild, wild, A, B, B is priced as three A, not as two
            // wilds.
            int n = 1;
            while (n < 5 && sym[n] != scatter && (sym[n] == wild || sym[n] == lineSymbol)) ++n;
            // A scatter ends the run even from the first reel on.
            if (sym[0] == scatter) n = 1;
            if (n >= 2) {
                int p = symbols.pay(lineSymbol, n);
                if (p >= 1) {
                    e.wins[e.winCount++] = {L, lineSymbol, n};
                    e.paid += p;
                }
            }
            if (allWild) e.fiveWild = true;
        } else if (indexRandom >= 0) {
            // Position does not matter in this mode: random, X, wild, random, X gives k = 3.
            int k = 0;
            for (int c = 0; c < 5; ++c) k += (sym[c] == indexRandom || sym[c] == wild) ? 1 : 0;
            if (k >= 2) {
                int p = symbols.pay(indexRandom, k);
                if (p >= 1) {
                    e.wins[e.winCount++] = {L, indexRandom, k};
                    e.paid += p;
                }
            }
            if (indexRandom == wild && allWild) e.fiveWild = true;
        }
    }
    return e;
}

SpinPayout payoutOf(const WindowEvaluation& eval, double bet, double totalBet, bool seriesAwarded) {
    SpinPayout p;
    p.lineWin = eval.paid * bet;
    // Exactly two scatters pay money and three or more give free spins, so one spin never gets
    // both from here.
    p.scatterPays = eval.scatters == 2 && !seriesAwarded;
    p.scatterPay = p.scatterPays ? 2 * totalBet : 0;
    p.freeSpinsAwarded = eval.scatters >= 3 && !seriesAwarded ? PayData::totalFreeSpins : 0;
    p.jackpot = eval.fiveWild;
    return p;
}

}  // namespace tarvolo::slots
