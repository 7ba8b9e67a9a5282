#pragma once
// A sprite-sequence player for UI images and sprite renderers. The frames come
// from a resource folder; a sequence plays once, loops from a chosen frame, or
// fades out over its last ten frames and hides its object.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/media/renderers.h"
#include "engine/ui/ui.h"

namespace tarvolo::fx {

class GifImage : public engine::Cloneable<GifImage> {
  public:
    // Frames that fade before a blurHide sequence hides its object.
    static constexpr int kFadeFrames = 10;

    float timeWait = 0.1f;
    std::string gifPath;
    engine::Ref<engine::Image> sp;
    engine::Ref<engine::SpriteRenderer> spr;
    std::vector<engine::SpritePtr> lstSprite;
    bool loop = false;
    int from = 0;
    bool blurHide = false;
    engine::RoutineHandle gif;

    // (Re)starts the sequence, reloading the frames from gifPath when it is set.
    void Gif();
    // Sets the alpha of the object's UI image, keeping its colour.
    void ChangeAnpha(float a);

    // The frame index the running sequence shows (-1 before the first frame).
    int currentFrame() const { return current_; }

    void onEnable() override;
    void onCloned(const engine::CloneMap& map) override;

  private:
    engine::Routine frames();
    int current_ = -1;
};

}  // namespace tarvolo::fx
