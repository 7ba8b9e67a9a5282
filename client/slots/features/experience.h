#pragma once
// Experience and levels of the slot player: every spin adds experience, each
// level needs about 15 % more than the one before. Kept in the device's stored
// preferences ("playerLevel", "playerEXP", "playerCurEXP").
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"

namespace tarvolo::slots {

class Experience : public engine::Component {
  public:
    static Experience* Instance;

    int vLevel = 1;
    int vCurrExp = 0;
    int vExpBase = 10;
    int vExpLeft = 0;
    float vExpMod = 1.15f;
    engine::Ref<engine::GameObject> fxLVUP;
    // Total experience ever gathered. Wider than the level counters: a few
    // thousand spins at the top bet pass the 32-bit range.
    std::int64_t allEXP = 0;

    // Experience needed to finish `level`: floor(mod ^ level × base) in single precision.
    static int ExpForLevel(int level, int base, float mod);

    // Adds experience; at most one level-up per call, the rest carries over.
    void GainExp(int e);

    // Reads the stored level and experience and computes the current need.
    void awake() override;
    void onDestroy() override;
};

}  // namespace tarvolo::slots
