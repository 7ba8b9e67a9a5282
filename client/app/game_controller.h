#pragma once
// The main scene's controller (first cut: the wheel's side of it).
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class GameController : public engine::Cloneable<GameController> {
public:
    static inline engine::Ref<GameController> Instance;
    std::int64_t currentTokens = 0;
    std::int64_t tokenD = 0;
    std::int64_t tweenTokens = 0;
    std::int32_t spins = 0;
    engine::Ref<engine::Button> redeemBtn;
    // Credits a wheel prize: balance, record, sound and the count animation.
    void addTokens(std::int64_t rewardVal);
};

}  // namespace tarvolo
