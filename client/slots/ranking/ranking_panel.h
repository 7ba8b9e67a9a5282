#pragma once
// The slot screen's ranking panel: the board of ten rows, the player's own row apart
// with its name box, the built-in avatar grid, the own-picture button and the list of
// pictures the picker offers. Shown and hidden by its Animator ("Show", "Hide").
#include "engine/core/game_object.h"

namespace tarvolo::slots {

class SlotMachine;

// Builds the panel under `canvas` (hidden) and hands it to the machine as its `ranking`.
engine::GameObject& buildRankingPanel(engine::GameObject* canvas, SlotMachine& machine);

}  // namespace tarvolo::slots
