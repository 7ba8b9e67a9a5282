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
};

}  // namespace tarvolo::slots
