#pragma once
// One reel: seven tiles in cell order, stepped by the "RollCells" message.
#include <vector>

#include "engine/core/component.h"

namespace tarvolo::slots {

class Tile;
class SlotMachine;

class Line : public engine::Component {
  public:
    Line();
    int idx = 0;
    std::vector<Tile*> items;  // element k sits in cell k
    SlotMachine* slotMachine = nullptr;

    // One step: true scrolls by one cell, false is the stop step that hands the
    // window to result control.
    void RollCells(bool isLinear);

    // Keeps the tiles exactly one cell apart. The steps' moves overlap (a step
    // every 0.05 s, each move 0.1 s), and a tile recycled mid-move starts from
    // its cell while the others are still on their way, so the moves alone let
    // neighbours slide over each other; the common offset of the most tiles wins.
    void lateUpdate() override;
};

}  // namespace tarvolo::slots
