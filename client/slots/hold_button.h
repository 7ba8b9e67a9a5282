#pragma once
// A button that also reports presses and releases (the spin button: a tap
// spins, holding it switches to automatic play).
#include "engine/ui/event.h"
#include "engine/ui/ui.h"

namespace tarvolo::slots {

class HoldButton : public engine::Button {
  public:
    // true when pressed, false when released.
    engine::Event<bool> onPress;
    std::shared_ptr<engine::Component> clone() const override {
        return std::make_shared<HoldButton>(*this);
    }
    void onPointerDown(const engine::PointerEvent& e) override {
        engine::Button::onPointerDown(e);
        onPress.invoke(true);
    }
    void onPointerUp(const engine::PointerEvent& e) override {
        engine::Button::onPointerUp(e);
        onPress.invoke(false);
    }
};

}  // namespace tarvolo::slots
