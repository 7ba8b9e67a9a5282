#include "slots/reel_line.h"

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

}  // namespace tarvolo::slots
