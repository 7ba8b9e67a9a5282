#pragma once
// SlideInMenu: the side menu's slide-in control. It sits on the menu's root
// (the dimmer and the panel); its target state is open or closed. Setting it
// tweens the panel from where it is towards the open or closed position
// (easing out when opening, in when closing) and fades the dimmer with it.
// Opening shows the root at once; the root is hidden once the panel is out.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class SlideInMenu : public engine::Cloneable<SlideInMenu> {
  public:
    engine::Ref<engine::GameObject> panel;
    // The dimmer behind the panel; its alpha follows the slide up to dimmerAlpha.
    engine::Ref<engine::Image> dimmer;
    float openX = -60;     // the panel's anchored x when open
    float closedX = -420;  // fully out of the 480-wide screen
    float slideSeconds = 0.35f;
    float dimmerAlpha = 1;

    bool targetOpen() const { return targetOpen_; }
    // Sets the target state; the panel slides there within slideSeconds (scaled time).
    void setTargetState(bool open);
    // True when open and the panel has arrived.
    bool isFullyOpen() const;
    // True while the panel is on its way.
    bool isSliding() const { return slide_.isActive(); }

  private:
    void place(float x);
    bool targetOpen_ = false;
    engine::Tween slide_;
};

}  // namespace tarvolo
