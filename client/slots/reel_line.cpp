/*
 * Scrolls a reel by moving its front tile to the back of the list and giving it a new symbol, then
 * sending each tile to its new cell. A late pass each frame evens out the spacing that these moves
 * disturb. Both rely on list order being cell order.
 */
#include "slots/reel_line.h"

#include <algorithm>

#include "slots/slot_machine.h"
#include "slots/slot_random.h"
#include "slots/spin_outcome.h"
#include "slots/tile.h"

namespace tarvolo::slots {

Line::Line() { registerMethod("RollCells", &Line::RollCells); }

void Line::RollCells(bool isLinear) {
    if (items.empty() || !slotMachine) return;
    std::vector<Tile*> order(items.begin() + 1, items.end());
    Tile* recycled = items.front();
    order.push_back(recycled);
    for (size_t k = 0; k < order.size(); ++k) order[k]->idx = int(k);
    // Placed one cell past the end so that it slides in with the rest: of seven tiles, the
    // recycled one starts at cell 7 and moves to cell 6.
    recycled->MoveTo(int(items.size()));
    // The last symbol of the list never enters the outer reels.
    int symbol = reelStepSymbol(slotStream(kSlotsStream), idx, slotMachine->totalSymbols,
                                slotMachine->totalLine);
    if (symbol >= 0) recycled->SetTileType(symbol);
    items = std::move(order);
    if (!isLinear && items.size() >= 5)
        slotMachine->ChangeResult(idx, {items[2], items[3], items[4]});
    for (size_t k = 0; k < items.size(); ++k) items[k]->TweenMoveTo(int(k), isLinear);
}

void Line::lateUpdate() {
    if (items.size() < 2) return;
    const float height = items.front()->height;
    if (height <= 0) return;
    std::vector<float> offsets;
    offsets.reserve(items.size());
    for (size_t k = 0; k < items.size(); ++k)
        offsets.push_back(items[k]->transform().localPosition().z - height * float(k));
    std::vector<float> sorted = offsets;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    // The median is the offset shared by more than half the tiles, if there is one: offsets 0, 0,
    // 0, 0, 0, 0, 1 give 0, and only the last tile moves.
    const float base = sorted[sorted.size() / 2];
    for (size_t k = 0; k < items.size(); ++k) {
        if (offsets[k] == base) continue;
        glm::vec3 p = items[k]->transform().localPosition();
        p.z = base + height * float(k);
        items[k]->transform().setLocalPosition(p);
    }
}

}  // namespace tarvolo::slots
