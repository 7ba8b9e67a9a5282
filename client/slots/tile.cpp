/*
 * Drives one reel cell that switches between two child objects, a still sprite and an animated
 * symbol. Setting a symbol loads both from its pay table entry, so choosing a tile later only
 * toggles which child is active. Positions are cell numbers times height along local z, reached by
 * a jump or a tween. awake looks up the children, and the other methods quietly skip one that was
 * not found.
 */
#include "slots/tile.h"

#include "engine/core/engine.h"
#include "engine/tween/tween.h"
#include "slots/pay_table.h"
#include "slots/slot_feature_links.h"
#include "slots/slot_machine.h"

namespace tarvolo::slots {

void Tile::awake() {
    tf = &transform();
    if (auto* shape = gameObject().find("Shape"))
        shapeRenderer = shape->getComponent<engine::SpriteRenderer>();
    if (auto* choice = gameObject().find("Choice")) choideRenderer = choice;
    UnSetChoice();
}

void Tile::SetTileType(int type) {
    if (type < 0) return;
    PayTable* table = PayTable::Instance;
    // An id past the end of the pay table leaves the tile showing its previous symbol.
    if (!table || type >= int(table->settingPays.size())) return;
    const SettingPay& pay = table->settingPays[type];
    _type = type;
    if (auto* r = shapeRenderer.get()) r->sprite = pay.sprite;
    engine::GameObject* choice = choideRenderer.get();
    if (!choice) return;
    links::setGifPath(*choice, pay.gifPath);
    for (auto& child : choice->children()) engine::destroy(*child);
    if (auto* fx = pay.fxSquare.get()) {
        engine::GameObject& square = engine::instantiate(*fx, choice, false);
        square.transform().setLocalPosition({0, 0, 0});
        square.setActive(true);
    }
    // Wild animations get sorting order 1 and all others 0, so a wild draws over its neighbours;
    // without a slotMachine the order is 0.
    if (auto* r = choice->getComponent<engine::SpriteRenderer>())
        r->sortingOrder = (slotMachine && type == slotMachine->wildIndex) ? 1 : 0;
}

void Tile::SetChoice() {
    if (auto* c = choideRenderer.get()) c->setActive(true);
    if (auto* s = shapeRenderer.get()) s->gameObject().setActive(false);
}

void Tile::UnSetChoice() {
    if (auto* c = choideRenderer.get()) c->setActive(false);
    if (auto* s = shapeRenderer.get()) s->gameObject().setActive(true);
}

void Tile::ShowChoice(float t) {
    SetChoice();
    // Stops the earlier timer, which would otherwise end the new display early: calls of 2 s made
    // at 0 s and 1 s end at 3 s, not at 2 s.
    unsetchoise.stop();
    unsetchoise = DelayAction(t, [this] { UnSetChoice(); });
    if (auto* s = shapeRenderer.get()) s->transform().setLocalScale({1, 1, 1});
    if (slotMachine && _type == slotMachine->wildIndex) links::wildShow(0);
}

void Tile::MoveTo(int seq) { transform().setLocalPosition({0, 0, height * float(seq)}); }

void Tile::TweenMoveTo(int seq, bool isLinear) {
    glm::vec3 from = transform().localPosition();
    glm::vec3 to{0, 0, height * float(seq)};
    if (isLinear) {
        TweenMove(transform(), from, to);
    } else {
        // The stop step runs 0.4 of a cell past its target and comes back: with height 1 and seq 3
        // it moves to z 2.6, then to 3, taking 0.2 s against 0.1 s for a scroll step.
        TweenMove2Back(transform(), from, {0, 0, height * (float(seq) - 0.4f)}, to);
    }
}

void Tile::TweenMove(engine::Transform& tr, glm::vec3 pos1, glm::vec3 pos2) {
    tr.setLocalPosition(pos1);
    engine::tween::moveLocal(tr.gameObject(), pos2, 0.1).setEase(engine::Ease::Linear);
}

void Tile::TweenMove2Back(engine::Transform& tr, glm::vec3 pos1, glm::vec3 pos2, glm::vec3 pos3) {
    tr.setLocalPosition(pos1);
    engine::tween::sequence()
        .append(engine::tween::moveLocal(tr.gameObject(), pos2, 0.1).setEase(engine::Ease::Linear))
        .append(engine::tween::moveLocal(tr.gameObject(), pos3, 0.1).setEase(engine::Ease::Linear));
}

engine::RoutineHandle Tile::DelayAction(float dTime, std::function<void()> callback) {
    return startRoutine(engine::delayAction(dTime, std::move(callback)));
}

}  // namespace tarvolo::slots
