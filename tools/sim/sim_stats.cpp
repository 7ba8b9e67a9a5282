/*
 * Turns finished paid games into running sums and joins such sums. No single game is stored: the
 * mean and spread of win / bet can be worked out from games, sumX and sumX2.
 */
#include "tools/sim/sim_stats.h"

namespace tarvolo::sim {

// Upper bounds are inclusive: exactly 2 bets is bucket 2, anything just above it bucket 3.
int bucketOf(double x) {
    if (x <= 0) return 0;
    if (x <= 1) return 1;
    if (x <= 2) return 2;
    if (x <= 5) return 3;
    if (x <= 10) return 4;
    if (x <= 100) return 5;
    if (x <= 1000) return 6;
    return 7;
}

void ObservationSums::merge(const ObservationSums& o) {
    games += o.games;
    spins += o.spins;
    hits += o.hits;
    spinHits += o.spinHits;
    totalBet += o.totalBet;
    totalWin += o.totalWin;
    for (int i = 0; i < kComponents; ++i) parts[i] += o.parts[i];
    sumX += o.sumX;
    sumX2 += o.sumX2;
    for (int i = 0; i < kBuckets; ++i) buckets[i] += o.buckets[i];
    freeSpinTriggers += o.freeSpinTriggers;
    retriggers += o.retriggers;
    bonusTriggers += o.bonusTriggers;
    jackpotTriggers += o.jackpotTriggers;
    boosterTriggers += o.boosterTriggers;
    freeSpinsPlayed += o.freeSpinsPlayed;
    // Ties keep the earlier game: blocks merge in order.
    if (o.biggestWin > biggestWin) {
        biggestWin = o.biggestWin;
        biggestWinGame = o.biggestWinGame;
    }
}

// A bet of 90 with parts adding up to 270 gives x = 3: sumX grows by 3, sumX2 by 9, and bucket 3
// gains one.
void addObservation(ObservationSums& s, const Observation& o) {
    long long win = 0;
    for (long long p : o.parts) win += p;
    s.games += 1;
    s.spins += o.spins;
    s.spinHits += o.spinHits;
    s.freeSpinsPlayed += o.freeSpins;
    s.totalBet += o.bet;
    s.totalWin += win;
    if (win > 0) s.hits += 1;
    for (int i = 0; i < kComponents; ++i) s.parts[i] += o.parts[i];
    // A bet of zero counts as x = 0, which avoids a division by zero.
    long double x = o.bet > 0 ? (long double)win / (long double)o.bet : 0;
    s.sumX += x;
    s.sumX2 += x * x;
    s.buckets[bucketOf(double(x))] += 1;
    s.freeSpinTriggers += o.freeSpinTrigger ? 1 : 0;
    s.retriggers += o.retrigger ? 1 : 0;
    s.bonusTriggers += o.bonus ? 1 : 0;
    s.jackpotTriggers += o.jackpot ? 1 : 0;
    s.boosterTriggers += o.booster ? 1 : 0;
    // Without any win, biggestWinGame stays at -1.
    if (win > s.biggestWin) {
        s.biggestWin = win;
        s.biggestWinGame = o.index;
    }
}

}  // namespace tarvolo::sim
