// Result control: the allowances of a spin and their enforcement on every
// stopping reel. Symbols are drawn freely while the reels scroll; what a spin
// may show is decided here, one reel at a time, as the reels stop.
#include <algorithm>

#include "engine/media/audio.h"
#include "engine/media/renderers.h"
#include "slots/slot_machine.h"
#include "slots/tile.h"

namespace tarvolo::slots {

void SlotMachine::RandomStateResult() {
    allowWild = allowScatter = allow2Scatter = allowBonus = allowOther = allowWin = false;
    float v = float(RandomValue());
    float winThreshold = 0.90f;
    if (totalSpin == -1) {
        // First-play table: one allowance at most.
        if (v <= 0.10f)
            allowScatter = true;
        else if (v <= 0.25f)
            allowWild = true;
        else if (v <= 0.40f)
            allowBonus = true;
        else if (v <= 0.55f)
            allow2Scatter = true;
        else if (v <= 0.70f)
            allowOther = true;
        winThreshold = 0.70f;
    } else if (totalSpin <= 100) {
        // Beginner table: each allowance on its own.
        if (v <= 0.60f) allowScatter = allowBonus = true;
        if (v >= 0.87f) allowWild = true;
        if (v >= 0.40f) allow2Scatter = true;
        if (v <= 0.95f) allowOther = true;
        winThreshold = 0.60f;
    } else {
        if (v <= 0.03f)
            allowScatter = true;
        else if (v <= 0.08f)
            allowWild = true;
        else if (v <= 0.13f)
            allowBonus = true;
        else if (v <= 0.18f)
            allow2Scatter = true;
        else if (v <= 0.23f)
            allowOther = true;
        winThreshold = 0.90f;
    }
    allowWin = v >= winThreshold;
    if (timeCounter > 0) allowOther = false;
    if (totalFreeSpins >= 5)
        allowScatter = false;
    else if (allowScatter)
        allow2Scatter = false;
    sScatter = 0;
    sOther = 0;
}

int SlotMachine::RandomType() {
    const PayTable& table = payTable();
    int normals = 0;
    for (const auto& p : table.settingPays)
        if (p.tyleStyle == TyleStyle::Normal) ++normals;
    if (normals == 0) return -1;
    int pick = RandomRange(0, normals);
    for (size_t i = 0; i < table.settingPays.size(); ++i) {
        if (table.settingPays[i].tyleStyle != TyleStyle::Normal) continue;
        if (pick-- == 0) return int(i);
    }
    return -1;
}

void SlotMachine::ChangeResult(int column, std::vector<Tile*> tiles) {
    if (tiles.size() != 3) return;
    auto replace = [this](Tile* t) { t->SetTileType(RandomType()); };

    // 1. One scatter per reel; one booster symbol per spin, and only when allowed.
    int reelScatters = 0;
    for (Tile* t : tiles) {
        if (t->GetTileType() == scatterIndex) {
            ++reelScatters;
            if (reelScatters >= 2) replace(t);
        }
        if (t->GetTileType() == otherIndex) {
            ++sOther;
            if (!allowOther || sOther >= 2) replace(t);
        }
    }
    // 2. A new spin's window starts with reel 0.
    if (column == 0) result.clear();
    // 3. No wild on the first three reels when the spin may not win.
    if (column <= 2 && !allowWin)
        for (Tile* t : tiles)
            if (t->GetTileType() == wildIndex) replace(t);
    // 4. Reel 1 shares no Normal symbol with reel 0: no line can start with a pair.
    if (column == 1 && !allowWin && indexRandom == -1 && result.size() >= 3) {
        std::vector<int> candidates;
        const PayTable& table = payTable();
        for (size_t id = 0; id < table.settingPays.size(); ++id) {
            if (table.settingPays[id].tyleStyle != TyleStyle::Normal) continue;
            bool onReel0 = false;
            for (int k = 0; k < 3; ++k) onReel0 = onReel0 || result[k]->GetTileType() == int(id);
            if (!onReel0) candidates.push_back(int(id));
        }
        if (!candidates.empty())
            for (Tile* t : tiles)
                t->SetTileType(candidates[RandomRange(0, int(candidates.size()))]);
    }
    // 5. Wilds stand only in the middle row.
    bool lowerWasWild = tiles[2]->GetTileType() == wildIndex;
    if (tiles[0]->GetTileType() == wildIndex) {
        replace(tiles[0]);
        tiles[1]->SetTileType(wildIndex);
    }
    if (lowerWasWild) {
        replace(tiles[2]);
        tiles[1]->SetTileType(wildIndex);
    }
    // 6.
    for (Tile* t : tiles) result.push_back(t);

    // 7. Limits over the whole window so far, in landing order.
    auto firstOnReel = [&](int id) -> Tile* {
        for (Tile* t : tiles)
            if (t->GetTileType() == id) return t;
        return nullptr;
    };
    int wilds = 0, scatters = 0, bonuses = 0;
    for (Tile* t : result) {
        int type = t->GetTileType();
        if (type == wildIndex) {
            ++wilds;
            if (wilds >= 3 && !allowWild)
                if (Tile* w = firstOnReel(wildIndex)) replace(w);
        } else if (type == scatterIndex) {
            int k = scatters + 1;
            Tile* own = firstOnReel(scatterIndex);
            if (allow2Scatter && k >= 3 && own) {
                replace(own);
                k -= 1;
            } else if (!allow2Scatter && k >= 2 && !allowScatter && own) {
                replace(own);
                k -= 1;
            }
            scatters = k;
            if (scatters > sScatter) {
                if (!soundScatter.empty()) {
                    int s = std::clamp(sScatter, 0, int(soundScatter.size()) - 1);
                    if (soundScatter[s]) {
                        auto* cam = engine::Camera::main();
                        glm::vec3 at = cam ? cam->transform().position() : glm::vec3(0);
                        engine::AudioSource::playClipAtPoint(soundScatter[s], at, 1);
                    }
                }
                ++sScatter;
            }
        }
        if (sScatter >= 2 && column < totalLine && column < int(wassc.size()) && !wassc[column]) {
            wassc[column] = true;
            if (column < int(objsc.size()))
                if (auto* fx = objsc[column].get()) fx->setActive(false);
            for (int later = column + 1; later < totalLine && later < int(wassc.size()); ++later) {
                wassc[later] = true;
                if (later < int(objsc.size()))
                    if (auto* fx = objsc[later].get()) fx->setActive(true);
            }
            if (auto* a = anticipationSound.get())
                if (!a->isPlaying() && column != totalLine - 1) a->play();
        }
        if (type == bonusIndex) {
            ++bonuses;
            if (bonuses >= 3 && !allowBonus)
                if (Tile* b = firstOnReel(bonusIndex)) replace(b);
        }
    }
    // 8. The last reel hands the window to evaluation.
    if (column == totalLine - 1) {
        if (auto* s = spinSound.get()) s->stop();
        if (auto* a = anticipationSound.get()) a->stop();
        startRoutine(changeColumnRoutine(result));
    }
}

}  // namespace tarvolo::slots
