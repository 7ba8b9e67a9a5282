/*
 * Builds tweens and configures them through handles that hold nothing but an id. The factory
 * functions fill in a record owned by the tween manager and return its id wrapped in a Tween or
 * Sequence. Every later setter, query or kill looks the record up again by that id, so calls on an
 * ended tween do nothing. No animation happens here: the manager reads the records when it steps
 * them, and transform start values are captured then, not at creation.
 */
#include "engine/tween/tween.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/tween/tween_data.h"
#include "engine/tween/tween_manager.h"

namespace engine {

using detail::TweenData;
using detail::TweenKind;

namespace {

// Id 0 is the default-constructed handle and matches no tween. The engine check comes first
// because tweens() goes through the current engine, so handles can still be used after the engine
// is gone.
TweenData* lookup(uint64_t id) {
    if (id == 0 || !Engine::exists()) return nullptr;
    return tweens().find(id);
}

// Negative durations become 0, which makes the tween write its end value in its first step. The
// weak reference tells whether the target still exists, while the raw pointer records that there
// was a target at all and serves as the key for killAll and isTweening.
TweenData& createFor(GameObject* target, TweenKind kind, double seconds) {
    TweenData& d = tweens().create();
    d.kind = kind;
    d.duration = std::max(0.0, seconds);
    if (target) {
        d.target = target->weak_from_this();
        d.targetRaw = target;
    }
    return d;
}

Tween transformTween(GameObject& object, TweenKind kind, glm::vec3 to, double seconds) {
    TweenData& d = createFor(&object, kind, seconds);
    // endVector keeps the exact requested value for the last step. toVector is what interpolation
    // aims at, and a shortest-way rotation replaces it when the tween starts.
    d.toVector = d.endVector = to;
    return Tween(d.id);
}

Tween pathTween(GameObject& object, TweenKind kind, std::vector<glm::vec3> points, double seconds,
                int resolution) {
    TweenData& d = createFor(&object, kind, seconds);
    // The curve is given at least one point, so back() below is valid. The fallback is read in the
    // same space the tween writes, local or world, so the object does not move.
    if (points.empty()) {
        logWarning("tween path for '" + object.name() + "' has no points; it stays in place");
        points.push_back(kind == TweenKind::PathLocal ? object.transform().localPosition()
                                                      : object.transform().position());
    }
    d.path = std::make_shared<CatmullRomPath>(std::move(points), resolution);
    d.endVector = d.path->points().back();
    return Tween(d.id);
}

}  // namespace

bool Tween::isActive() const { return lookup(id_) != nullptr; }

Tween& Tween::setDelay(double seconds) {
    if (auto* t = lookup(id_)) t->delay = std::max(0.0, seconds);
    return *this;
}

Tween& Tween::setEase(Ease ease) {
    if (auto* t = lookup(id_)) t->ease = ease;
    return *this;
}

Tween& Tween::setOnUpdate(std::function<void(double)> fn) {
    if (auto* t = lookup(id_)) t->onUpdate = std::move(fn);
    return *this;
}

Tween& Tween::setOnUpdateVector(std::function<void(glm::vec3)> fn) {
    if (auto* t = lookup(id_)) t->onUpdateVector = std::move(fn);
    return *this;
}

Tween& Tween::setOnComplete(std::function<void()> fn) {
    if (auto* t = lookup(id_)) t->onComplete = std::move(fn);
    return *this;
}

Tween& Tween::setLoops(int cycles, LoopType type) {
    if (auto* t = lookup(id_)) {
        // Any negative count means forever and 0 is raised to 1: -5 is stored as -1, 0 as 1, and 3
        // as 3.
        t->cycles = cycles < 0 ? -1 : std::max(1, cycles);
        t->loopType = type;
    }
    return *this;
}

Tween& Tween::setRotateMode(RotateMode mode) {
    if (auto* t = lookup(id_)) t->rotateMode = mode;
    return *this;
}

void Tween::kill() const {
    if (lookup(id_)) tweens().kill(id_);
}

Sequence& Sequence::append(const Tween& tween) {
    TweenData* seq = lookup(id());
    TweenData* child = lookup(tween.id());
    // Ended handles and a sequence appended to itself are ignored. A tween can belong to one
    // sequence only, since two would both advance its clock.
    if (!seq || !child || seq == child) return *this;
    if (child->inSequence) {
        logWarning("tween " + std::to_string(child->id) + " already belongs to a sequence");
        return *this;
    }
    // The flag makes the manager's frame loop skip this tween, leaving its sequence as the only
    // one to step it. Clearing elapsed makes its own delay count from the moment its turn comes.
    child->inSequence = true;
    child->elapsed = 0;
    seq->steps.push_back({detail::SequenceStep::Kind::Tween, child->id, 0, {}});
    return *this;
}

Sequence& Sequence::appendInterval(double seconds) {
    if (auto* seq = lookup(id()))
        seq->steps.push_back({detail::SequenceStep::Kind::Interval, 0, std::max(0.0, seconds), {}});
    return *this;
}

Sequence& Sequence::appendCallback(std::function<void()> fn) {
    if (auto* seq = lookup(id()))
        seq->steps.push_back({detail::SequenceStep::Kind::Callback, 0, 0, std::move(fn)});
    return *this;
}

namespace tween {

Tween value(double from, double to, double seconds, std::function<void(double)> onUpdate) {
    TweenData& d = createFor(nullptr, TweenKind::Value, seconds);
    d.fromValue = from;
    d.toValue = to;
    d.onUpdate = std::move(onUpdate);
    return Tween(d.id);
}

Tween value(GameObject& owner, double from, double to, double seconds,
            std::function<void(double)> onUpdate) {
    TweenData& d = createFor(&owner, TweenKind::Value, seconds);
    d.fromValue = from;
    d.toValue = to;
    d.onUpdate = std::move(onUpdate);
    return Tween(d.id);
}

Tween moveLocal(GameObject& object, glm::vec3 to, double seconds) {
    return transformTween(object, TweenKind::MoveLocal, to, seconds);
}

Tween move(GameObject& object, glm::vec3 to, double seconds) {
    return transformTween(object, TweenKind::Move, to, seconds);
}

Tween scale(GameObject& object, glm::vec3 to, double seconds) {
    return transformTween(object, TweenKind::Scale, to, seconds);
}

Tween rotateLocal(GameObject& object, glm::vec3 toEuler, double seconds) {
    return transformTween(object, TweenKind::RotateLocal, toEuler, seconds);
}

Tween rotate(GameObject& object, glm::vec3 toEuler, double seconds) {
    return transformTween(object, TweenKind::Rotate, toEuler, seconds);
}

Tween moveLocalPath(GameObject& object, std::vector<glm::vec3> points, double seconds,
                    int resolution) {
    return pathTween(object, TweenKind::PathLocal, std::move(points), seconds, resolution);
}

Tween movePath(GameObject& object, std::vector<glm::vec3> points, double seconds, int resolution) {
    return pathTween(object, TweenKind::Path, std::move(points), seconds, resolution);
}

Sequence sequence() {
    // A sequence has no target, so killAll on an object ends the member tweens that move it but
    // not the sequence itself, which skips the dead members and goes on to its remaining steps.
    TweenData& d = createFor(nullptr, TweenKind::Sequence, 0);
    return Sequence(d.id);
}

void kill(uint64_t id) {
    if (lookup(id)) tweens().kill(id);
}

void killAll(const GameObject& object) {
    if (Engine::exists()) tweens().killAll(&object);
}

bool isTweening(const GameObject& object) {
    return Engine::exists() && tweens().isTweening(&object);
}

bool isTweening(uint64_t id) { return lookup(id) != nullptr; }

}  // namespace tween
}  // namespace engine
