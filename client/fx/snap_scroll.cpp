/*
 * Each update measures how far the items lie from centerFrame along the list's axis and keeps the
 * nearest index in minButtonNum. That index decides which item scaleItems() grows and which offset
 * the content glides to. SpawnData() comes first: it finds the scroll view and its content,
 * computes the item pitch and sets the enable flag that update() checks.
 */
#include "fx/snap_scroll.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace tarvolo::fx {

void SnapScroll::onCloned(const engine::CloneMap& map) {
    centerFrame = map.remap(centerFrame);
    itemSpawn = map.remap(itemSpawn);
    for (auto& item : lstObj) item = map.remap(item);
    RectPanel = map.remap(RectPanel);
    ScrollPanel = map.remap(ScrollPanel);
}

void SnapScroll::SpawnData(int /*countPawn*/) {
    enable = false;
    for (size_t i = 1; i < lstObj.size(); ++i)
        if (auto* item = lstObj[i].get()) engine::destroy(*item);
    RectPanel = engine::Ref<engine::ScrollRect>(gameObject().getComponent<engine::ScrollRect>());
    if (auto* view = RectPanel.get()) {
        view->vertical = styleList == StyleList::Vertical;
        view->horizontal = styleList == StyleList::Horizontal;
        ScrollPanel = view->content;
    }
    lstObj.clear();
    isEnable = false;
    distance.assign(lstObj.size(), 0.f);
    float pitch = 0;
    if (auto* item = itemSpawn.get()) {
        const auto size = item->transform().rect();
        pitch = styleList == StyleList::Vertical ? size.height : size.width;
    }
    // The pitch is cut to a whole number: spacing 50 and an item 120.5 high give 170. Without a
    // template it is the spacing alone.
    bttnDistance = int(float(spacing) + pitch);
    enable = true;
}

bool SnapScroll::pointerHeld() const {
    auto* view = RectPanel.get();
    return view && view->isDragging();
}

void SnapScroll::update() {
    if (!enable) return;
    auto* centre = centerFrame.get();
    if (!centre) return;
    // Items may be added to the list after SpawnData sized the distances.
    if (distance.size() < lstObj.size()) distance.resize(lstObj.size(), 0.f);
    const bool vertical = styleList == StyleList::Vertical;
    const glm::vec3 c = centre->transform().position();
    for (size_t i = 0; i < lstObj.size(); ++i) {
        auto* item = lstObj[i].get();
        // One empty reference ends the whole update, so the loop below can call through lstObj[i]
        // directly.
        if (!item) return;
        const glm::vec3 p = item->transform().position();
        distance[i] = std::fabs(vertical ? c.y - p.y : c.x - p.x);
    }
    const float dt = float(engine::gameTime().deltaTime);
    if (!lstObj.empty()) {
        // distance can be longer than lstObj, so stale values past the last item are left out.
        minDistance =
            *std::min_element(distance.begin(), distance.begin() + std::ptrdiff_t(lstObj.size()));
        for (size_t i = 0; i < lstObj.size(); ++i) {
            // Exact comparison works because minDistance is a copy of one of these values. On a
            // tie each nearest item is messaged and scaled, and the last index stays selected.
            if (distance[i] != minDistance) continue;
            minButtonNum = Selected = int(i);
            lstObj[i]->sendMessage("Selected", std::any(0),
                                   engine::SendMessageOptions::DontRequireReceiver);
            scaleItems(int(i), dt);
        }
    }
    // Selection and scaling carry on during a drag; only the glide waits for release.
    if (pointerHeld()) return;
    auto* content = ScrollPanel.get();
    if (!content) return;
    auto& t = content->transform();
    const glm::vec2 at = t.anchoredPosition();
    // A frame of 0.02 s closes a tenth of the remaining gap. From 0.2 s up the factor stays at 1,
    // so a long frame lands on the target without overshooting.
    const float f = std::min(1.f, std::max(0.f, dt * 5.f));
    if (styleList == StyleList::Vertical) {
        const float target = float(bttnDistance * minButtonNum);
        t.setAnchoredPosition({at.x, at.y + (target - at.y) * f});
    } else if (styleList == StyleList::Horizontal) {
        // The sign is opposite to the vertical case: with a pitch of 170, item 2 sits at x = -340
        // here but at y = 340 there.
        const float target = -float(bttnDistance * minButtonNum);
        t.setAnchoredPosition({at.x + (target - at.x) * f, at.y});
    } else {
        t.setAnchoredPosition({0, 0});
    }
}

void SnapScroll::scaleItems(int selected, float dt) {
    const float t = std::clamp(dt * 0.5f, 0.f, 1.f);
    for (size_t i = 0; i < lstObj.size(); ++i) {
        auto* item = lstObj[i].get();
        if (!item) continue;
        auto& tr = item->transform();
        const glm::vec3 s = tr.localScale();
        // Blends from scaleStep towards the current scale: at scale 1 and dt 0.02, t is 0.01 and
        // the step about 0.0184.
        const glm::vec3 step = scaleStep + (s - scaleStep) * t;
        if (int(i) == selected) {
            // The limits are tested before the step and on x only, so a scale can end one step
            // above 1 or below 0.85.
            if (s.x <= 1.f) tr.setLocalScale(s + step);
        } else if (s.x >= 0.85f) {
            tr.setLocalScale(s - step);
        }
    }
}

}  // namespace tarvolo::fx
