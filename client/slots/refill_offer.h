#pragma once
// The low-balance offer's panel: what the player can do to play on, the free
// refill's TAKE button (usable only when the player cannot afford a spin and the
// refill is due) with the refill's coins while it is due and, while it is not,
// the countdown to it. Its texts follow
// the machine every frame the panel is open.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace tarvolo::slots {

class RefillOffer : public engine::Cloneable<RefillOffer> {
  public:
    engine::Ref<engine::GameObject> content;  // shown while the offer is open
    engine::Ref<engine::Text> message, countdown;
    engine::Ref<engine::Button> take;
    engine::Ref<engine::GameObject> gift;  // the refill's coins, shown while it is due; optional

    // TAKE: the machine adds the refill; the panel closes when it did.
    void Take();
    void update() override;
    // The message for a player who can (false) or cannot (true) afford a spin, and whose
    // refill is due in `secondsLeft` (0: now).
    static std::string messageText(bool outOfCoins, long long secondsLeft);
};

}  // namespace tarvolo::slots
