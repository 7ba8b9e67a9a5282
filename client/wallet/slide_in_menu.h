#pragma once
// SlideInMenu: the side menu's slide-in control. It sits on the menu's root
// (the dimmer and the panel); its target state is open or closed, and the
// panel slides towards it from the left edge. Opening shows the root at once;
// the root is hidden once the panel is fully out.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace tarvolo {

class SlideInMenu : public engine::Cloneable<SlideInMenu> {
  public:
    engine::Ref<engine::GameObject> panel;
    float openX = -60;     // the panel's anchored x when open
    float closedX = -420;  // fully out of the 480-wide screen
    float slideSeconds = 0.25f;

    bool targetOpen() const { return targetOpen_; }
    // Sets the target state; the panel slides there over slideSeconds (scaled time).
    void setTargetState(bool open);
    // True when open and the panel has arrived.
    bool isFullyOpen() const;
    void update() override;

  private:
    bool targetOpen_ = false;
};

}  // namespace tarvolo
