/*
 * Decides what a spin may show and edits the landing symbols to fit. A pay table becomes a
 * SymbolSet, one draw v becomes the spin's allowances, and changeResult then takes the reels in
 * order from 0, rewriting each reel's three tiles and appending them to result. Its return value
 * tells the caller which scatter sounds and anticipation effects that stop earned. sOther,
 * sScatter and anticipated carry over from reel to reel; reel 0 restarts only the result window,
 * not these.
 */
#include "slots/spin_outcome.h"

namespace tarvolo::slots {

// A symbol's id is its index in settingPays, and each entry adds a pays row whatever its kind, so
// pays[id] stays aligned. If a special kind occurs twice, the later id wins.
SymbolSet SymbolSet::fromPays(const std::vector<SettingPay>& settingPays) {
    SymbolSet s;
    s.totalSymbols = int(settingPays.size());
    s.pays.reserve(settingPays.size());
    for (size_t i = 0; i < settingPays.size(); ++i) {
        const SettingPay& p = settingPays[i];
        switch (p.tyleStyle) {
            case TyleStyle::Scatter:
                s.scatter = int(i);
                break;
            case TyleStyle::Wild:
                s.wild = int(i);
                break;
            case TyleStyle::Bonus:
                s.bonus = int(i);
                break;
            case TyleStyle::Other:
                s.other = int(i);
                break;
            case TyleStyle::Normal:
                s.normals.push_back(int(i));
                break;
        }
        std::array<int, 5> row{};
        // Short pay lists are padded with zeros; entries past the fifth are ignored.
        for (size_t n = 0; n < row.size() && n < p.tylePay.size(); ++n) row[n] = p.tylePay[n];
        s.pays.push_back(row);
    }
    return s;
}

// Entry n - 1 holds the pay for a run of n: {0, 0, 5, 20, 100} gives 3, {0, 2, 5, 20, 100} gives
// 2. An id out of range or a row without pays also gives 3.
int SymbolSet::shortestPayingRun(int symbol) const {
    if (symbol < 0 || symbol >= int(pays.size())) return 3;
    for (int n = 1; n <= 5; ++n)
        if (pays[symbol][n - 1] > 0) return n;
    return 3;
}

SpinAllowances allowancesFor(float v, int totalSpin, bool boosterRunning, int freeSpinsLeft) {
    SpinAllowances a;
    float winThreshold = 0.90f;
    if (totalSpin == -1) {
        // First-play table: one allowance at most.
        if (v <= 0.10f)
            a.scatter = true;
        else if (v <= 0.25f)
            a.wild = true;
        else if (v <= 0.40f)
            a.bonus = true;
        else if (v <= 0.55f)
            a.twoScatter = true;
        else if (v <= 0.70f)
            a.other = true;
        winThreshold = 0.70f;
    } else if (totalSpin <= 100) {
        // Beginner table: each allowance on its own.
        if (v <= 0.60f) a.scatter = a.bonus = true;
        if (v >= 0.87f) a.wild = true;
        if (v >= 0.40f) a.twoScatter = true;
        if (v <= 0.95f) a.other = true;
        // These ranges overlap: v = 0.5 allows scatter, bonus, twoScatter and other but no win,
        // while v = 0.9 allows wild, twoScatter, other and a win.
        winThreshold = 0.60f;
    } else {
        if (v <= 0.03f)
            a.scatter = true;
        else if (v <= 0.08f)
            a.wild = true;
        else if (v <= 0.13f)
            a.bonus = true;
        else if (v <= 0.18f)
            a.twoScatter = true;
        else if (v <= 0.23f)
            a.other = true;
        winThreshold = 0.90f;
    }
    a.win = v >= winThreshold;
    if (boosterRunning) a.other = false;
    // changeResult removes a third scatter whenever twoScatter is set, so scatter must clear it. A
    // beginner draw of 0.5 sets both and keeps scatter; with five or more free spins left, scatter
    // goes instead and two may still land.
    if (freeSpinsLeft >= 5)
        a.scatter = false;
    else if (a.scatter)
        a.twoScatter = false;
    return a;
}

int randomNormal(engine::RandomSource& rng, const SymbolSet& symbols) {
    // changeResult's replace takes -1 as "leave the tile as it is".
    if (symbols.normals.empty()) return -1;
    return symbols.normals[rng.range(0, int(symbols.normals.size()))];
}

int reelStepSymbol(engine::RandomSource& rng, int reel, int totalSymbols, int reelCount) {
    // The outer reels leave out the highest id: with 10 symbols they draw 0 to 8, the inner reels
    // 0 to 9.
    int m = (reel == 0 || reel == reelCount - 1) ? totalSymbols - 1 : totalSymbols;
    if (m <= 0) return -1;
    return rng.range(0, m) % m;
}

ReelStopEvents ResultControl::changeResult(int column, std::array<int, 3>& tiles,
                                           engine::RandomSource& rng, const SymbolSet& symbols,
                                           int indexRandom, int reelCount,
                                           std::vector<bool>& wassc) {
    ReelStopEvents events;
    auto replace = [&](int& t) {
        int s = randomNormal(rng, symbols);
        if (s >= 0) t = s;
    };
    const int wild = symbols.wild, scatter = symbols.scatter, bonus = symbols.bonus;

    // 1. One scatter per reel; one booster symbol per spin, and only when allowed.
    int reelScatters = 0;
    for (int& t : tiles) {
        if (t == scatter) {
            ++reelScatters;
            if (reelScatters >= 2) replace(t);
        }
        if (t == symbols.other) {
            // Counted even when the symbol is then replaced, and kept across reels.
            ++sOther;
            if (!allow.other || sOther >= 2) replace(t);
        }
    }
    // 2. A new spin's window starts with reel 0.
    if (column == 0) resultSize = 0;
    // 3. No wild on the first three reels when the spin may not win.
    if (column <= 2 && !allow.win)
        for (int& t : tiles)
            if (t == wild) replace(t);
    // 4. Reel 1 shares no Normal symbol with reel 0: no line can start with a pair.
    if (column == 1 && !allow.win && indexRandom == -1 && resultSize >= 3) {
        // All three tiles are redrawn, so special symbols on this reel go too. With normals 3, 4,
        // 5, 6 and reel 0 showing 3, 4, 3, only 5 and 6 remain; if no candidate is left, the reel
        // stays unchanged.
        std::array<int, 64> candidates{};
        int count = 0;
        for (int id : symbols.normals) {
            bool onReel0 = result[0] == id || result[1] == id || result[2] == id;
            if (!onReel0 && count < int(candidates.size())) candidates[count++] = id;
        }
        if (count > 0)
            for (int& t : tiles) t = candidates[rng.range(0, count)];
    }
    // 5. Wilds stand only in the middle row.
    bool lowerWasWild = tiles[2] == wild;
    // The wild displaces the middle symbol: {wild, 4, 7} becomes {a Normal, wild, 7}. Wilds at top
    // and bottom merge into one.
    if (tiles[0] == wild) {
        replace(tiles[0]);
        tiles[1] = wild;
    }
    if (lowerWasWild) {
        replace(tiles[2]);
        tiles[1] = wild;
    }
    // 6.
    for (int t : tiles)
        if (resultSize < int(result.size())) result[resultSize++] = t;
    // Index of this reel's first entry, 6 for reel 2. It relies on all three tiles having fitted
    // into result.
    const int reelStart = resultSize - 3;

    // 7. Limits over the whole window so far, in landing order. The walk reads
    // each symbol when it reaches it; replacements touch only this reel.
    auto firstOnReel = [&](int id) -> int* {
        for (int& t : tiles)
            if (t == id) return &t;
        return nullptr;
    };
    auto syncReel = [&] {
        for (int k = 0; k < 3; ++k) result[reelStart + k] = tiles[k];
    };
    int wilds = 0, scatters = 0, bonuses = 0;
    for (int i = 0; i < resultSize; ++i) {
        int type = result[i];
        if (type == wild) {
            ++wilds;
            if (wilds >= 3 && !allow.wild)
                if (int* w = firstOnReel(wild)) {
                    replace(*w);
                    syncReel();
                }
        } else if (type == scatter) {
            int k = scatters + 1;
            // Null when the scatter being counted is on an earlier reel and this one has none;
            // landed reels are not altered.
            int* own = firstOnReel(scatter);
            if (allow.twoScatter && k >= 3 && own) {
                replace(*own);
                syncReel();
                k -= 1;
            } else if (!allow.twoScatter && k >= 2 && !allow.scatter && own) {
                replace(*own);
                syncReel();
                k -= 1;
            }
            scatters = k;
            // Each call recounts from reel 0, so only a count above sScatter is a new scatter. The
            // first records sound index 0, the second 1.
            if (scatters > sScatter) {
                if (events.scatterSoundCount < int(events.scatterSounds.size()))
                    events.scatterSounds[events.scatterSoundCount++] = sScatter;
                ++sScatter;
            }
        }
        const bool inRange =
            column < reelCount && column < int(wassc.size()) && column < int(anticipated.size());
        if (sScatter >= 2 && inRange) events.anticipationStops = true;
        // The second scatter flags this reel and the later ones at once, so anticipation is
        // reported a single time. If it lands on reel 3 of 5, reel 4 is flagged already and gets
        // only anticipationStops.
        if (sScatter >= 2 && inRange && !anticipated[column]) {
            anticipated[column] = true;
            wassc[column] = true;
            for (int later = column + 1;
                 later < reelCount && later < int(wassc.size()) && later < int(anticipated.size());
                 ++later) {
                if (anticipated[later]) continue;
                anticipated[later] = true;
                wassc[later] = true;
            }
            events.anticipation = true;
        }
        if (type == bonus) {
            ++bonuses;
            // The count is not lowered after a removal, so each bonus past the second costs this
            // reel one. With one bonus earlier and three here, two are replaced and two remain in
            // the window.
            if (bonuses >= 3 && !allow.bonus)
                if (int* b = firstOnReel(bonus)) {
                    replace(*b);
                    syncReel();
                }
        }
    }
    return events;
}

}  // namespace tarvolo::slots
