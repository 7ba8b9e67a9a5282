/*
 * Forwards single calls from the slot engine to feature panels and effects. Each function first
 * looks for its target, either a component on the given object or a controller's Instance, and
 * does nothing when it is absent. The two functions that return bool let the caller tell that case
 * from a completed call.
 */
#include "slots/slot_feature_links.h"

#include <type_traits>

#include "app/wheel_controller.h"
#include "engine/core/object.h"
#include "engine/media/renderers.h"
#include "fx/gif_image.h"
#include "slots/features/coin_fly.h"
#include "slots/features/experience.h"
#include "slots/features/fairy_controller.h"
#include "slots/features/poker_controller.h"
#include "slots/floating.h"
#include "slots/ranking/ranking_controller.h"

namespace tarvolo::slots::links {

namespace {
// Single instances are kept either as a raw pointer or as an engine::Ref.
template <class T>
T* live(T* p) {
    return p;
}
// The overload lets callers write live(X::Instance) whichever way X stores it; the Ref keeps its
// own hold and just a raw pointer comes back.
template <class T>
T* live(const engine::Ref<T>& r) {
    return r.get();
}
}  // namespace

using namespace ::tarvolo;
using namespace ::tarvolo::slots;

// Changes the path only; the sequence is started separately through startGif.
void setGifPath(engine::GameObject& object, const std::string& path) {
    if (auto* g = object.getComponent<fx::GifImage>()) g->gifPath = path;
}

void startGif(engine::GameObject& object) {
    if (auto* g = object.getComponent<fx::GifImage>()) g->Gif();
}

void wildShow(int index) {
    if (auto* f = live(FairyController::Instance)) f->WildShow(index);
}

void fairyChangeStateAtk() {
    if (auto* f = live(FairyController::Instance)) f->ChangeStateAtk();
}

void coinBurst(engine::GameObject& object, float seconds) {
    if (auto* c = object.getComponent<CoinFly>()) c->RunAnim(seconds);
}

void setFloating(engine::GameObject& object, bool on) {
    if (auto* f = object.getComponent<Floating>()) f->setEnabled(on);
}

// Looks for the particle system before activating, so an object without one keeps its active
// state. Duration and count are set ahead of play() so that the burst starts with them.
void particleBurst(engine::GameObject& object, float duration, int count) {
    auto* p = object.getComponentInChildren<engine::ParticleSystem>(true);
    if (!p) return;
    object.setActive(true);
    p->duration = duration;
    p->burstCount = count;
    p->play();
}

bool openWheel() {
    auto* w = live(WheelController::Instance);
    if (!w) return false;
    w->OpenWheel();
    return true;
}

void riskCollect(engine::GameObject& panel) {
    if (auto* p = panel.getComponentInChildren<PokerController>(true)) p->collectNow();
}

// Reads the three values after GainExp, so they include this gain. On false they are left
// untouched, and the caller must not rely on them unless it set them itself.
bool gainExp(int exp, int& level, int& current, int& needed) {
    auto* e = live(Experience::Instance);
    if (!e) return false;
    e->GainExp(exp);
    level = e->vLevel;
    current = e->vCurrExp;
    needed = e->vExpLeft;
    return true;
}

void rankingPost(const std::string& type) {
    // Scenes without the ranking panel post nothing.
    if (auto* r = live(RankingController::Instance)) r->PostData(type);
}

}  // namespace tarvolo::slots::links
