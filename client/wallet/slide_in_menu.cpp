#include "wallet/slide_in_menu.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace tarvolo {

void SlideInMenu::setTargetState(bool open) {
    targetOpen_ = open;
    if (open) {
        if (auto* p = panel.get()) {
            // A closed menu starts its slide from outside the screen.
            if (!gameObject().activeSelf()) {
                auto pos = p->transform().anchoredPosition();
                p->transform().setAnchoredPosition({closedX, pos.y});
            }
        }
        gameObject().setActive(true);
    }
}

bool SlideInMenu::isFullyOpen() const {
    auto* p = panel.get();
    return targetOpen_ && gameObject().activeInHierarchy() && p &&
           p->transform().anchoredPosition().x == openX;
}

void SlideInMenu::update() {
    auto* p = panel.get();
    if (!p) return;
    auto pos = p->transform().anchoredPosition();
    const float target = targetOpen_ ? openX : closedX;
    const float step = float(engine::Engine::current().time().deltaTime) *
                       std::abs(openX - closedX) / std::max(slideSeconds, 0.001f);
    if (pos.x < target)
        pos.x = std::min(target, pos.x + step);
    else
        pos.x = std::max(target, pos.x - step);
    p->transform().setAnchoredPosition(pos);
    if (!targetOpen_ && pos.x == closedX) gameObject().setActive(false);
}

}  // namespace tarvolo
