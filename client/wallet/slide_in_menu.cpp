/*
 * Slides a panel between two x positions and fades a dimmer along with it. setTargetState starts a
 * single tween whose steps go through place, which moves both, so the two cannot drift apart.
 */
#include "wallet/slide_in_menu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace tarvolo {

void SlideInMenu::setTargetState(bool open) {
    auto* p = panel.get();
    if (!p) return;
    // A repeated request is ignored while its slide runs or once the root already matches. A root
    // left active with a closed target still slides shut.
    if (open == targetOpen_ && (slide_.isActive() || open == gameObject().activeSelf())) return;
    targetOpen_ = open;
    // Otherwise the old tween would keep moving the panel, and a closing one would hide the
    // reopened menu at its end.
    slide_.kill();
    // A closed menu starts its slide from outside the screen.
    if (open && !gameObject().activeSelf()) place(closedX);
    if (open) gameObject().setActive(true);
    const float from = p->transform().anchoredPosition().x;
    const float to = open ? openX : closedX;
    // A slide that starts half-way takes its share of the time.
    const double seconds =
        slideSeconds * std::abs(to - from) / std::max(1.0f, std::abs(openX - closedX));
    engine::Ref<SlideInMenu> self(this);
    slide_ = engine::tween::value(*p, from, to, std::max(seconds, 1e-3),
                                  [self](double x) {
                                      if (auto* s = self.get()) s->place(float(x));
                                  })
                 .setEase(open ? engine::Ease::OutCubic : engine::Ease::InQuad)
                 .setOnComplete([self, open] {
                     if (auto* s = self.get(); s && !open) s->gameObject().setActive(false);
                 });
}

void SlideInMenu::place(float x) {
    auto* p = panel.get();
    if (!p) return;
    auto pos = p->transform().anchoredPosition();
    p->transform().setAnchoredPosition({x, pos.y});
    if (auto* d = dimmer.get()) {
        // At x = -240 this gives 0.5, half of dimmerAlpha.
        const float shown = std::clamp((x - closedX) / (openX - closedX), 0.0f, 1.0f);
        d->color.a = dimmerAlpha * shown;
    }
}

bool SlideInMenu::isFullyOpen() const {
    auto* p = panel.get();
    return targetOpen_ && !slide_.isActive() && gameObject().activeInHierarchy() && p &&
           p->transform().anchoredPosition().x == openX;
}

}  // namespace tarvolo
