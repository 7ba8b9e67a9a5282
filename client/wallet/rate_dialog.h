#pragma once
// RateDialog: five stars; stores the player's rating and sends players who
// chose four or five stars to the store page.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/media/texture.h"

namespace tarvolo {

class RateDialog : public engine::Cloneable<RateDialog> {
  public:
    // Its first five children are the star images, in order.
    engine::Ref<engine::GameObject> starsPanel;
    engine::SpritePtr starSp;
    engine::SpritePtr starGraySp;
    std::int32_t rateVal = 0;

    // The first showing in a scene lights the saved rating.
    void onEnable() override;
    // Lights the first val stars and takes val as the rating.
    void onStarBtn(std::int32_t val);
    // Stores the rating, opens the store page above three stars, and closes.
    void onSubmitBtn();

  private:
    bool shownBefore_ = false;
};

}  // namespace tarvolo
