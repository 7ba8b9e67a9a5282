/*
 * Steps every live tween once per frame and writes the results to objects and callbacks. tick()
 * hands independent tweens to advance(), which handles delay, cycles and completion; a sequence
 * passes its time on to its members through advanceSequence(), which calls advance() for each in
 * turn. Both return the unused time, or a negative number while still running, so that steps
 * follow each other without gaps. Ended tweens are only marked during the frame, and compact()
 * frees them at the end of tick(), which keeps references valid while callbacks run.
 */
#include "engine/tween/tween_manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/tween/tween_data.h"

namespace engine {

using detail::TweenData;
using detail::TweenKind;

namespace {

// Ids are unique across engines, so a handle kept from an old engine never
// names a tween of a new one.
std::atomic<uint64_t> nextTweenId{1};

// The live object a tween writes to, or nullptr when it has none or it is gone.
GameObject* targetObject(const TweenData& t) {
    // A null raw pointer means the tween never had a target; an expired or destroying one yields
    // the same nullptr, and targetGone() tells the two cases apart. The cast relies on createFor()
    // accepting only a GameObject as target.
    if (!t.targetRaw) return nullptr;
    auto locked = t.target.lock();
    if (!locked || locked->isDestroying()) return nullptr;
    return static_cast<GameObject*>(locked.get());
}

bool targetGone(const TweenData& t) { return t.targetRaw && !targetObject(t); }

// Returns a turn in (-180, 180]. From 350 to 10, fmod gives -340, and adding 360 makes it 20.
// Exactly half a turn comes out as +180 in either direction.
float shortestDelta(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

// Runs once, on the first step after the delay, so the start reflects whatever earlier tweens did
// to the object. Path and value tweens need no start vector and fall through to the default case.
void captureStart(TweenData& t) {
    t.started = true;
    GameObject* go = targetObject(t);
    if (!go) return;
    Transform& tr = go->transform();
    switch (t.kind) {
        case TweenKind::MoveLocal:
            t.fromVector = tr.localPosition();
            break;
        case TweenKind::Move:
            t.fromVector = tr.position();
            break;
        case TweenKind::Scale:
            t.fromVector = tr.localScale();
            break;
        case TweenKind::RotateLocal:
            t.fromVector = tr.localEulerAngles();
            break;
        case TweenKind::Rotate:
            t.fromVector = tr.eulerAngles();
            break;
        default:
            break;
    }
    if ((t.kind == TweenKind::RotateLocal || t.kind == TweenKind::Rotate) &&
        t.rotateMode == RotateMode::Shortest) {
        // Going from 350 to 10 sets toVector to 370, so interpolation passes through 360 instead
        // of turning back. The last step still writes the requested 10 from endVector.
        for (int i = 0; i < 3; ++i)
            t.toVector[i] = t.fromVector[i] + shortestDelta(t.fromVector[i], t.endVector[i]);
    } else {
        t.toVector = t.endVector;
    }
}

void writeVector(TweenData& t, glm::vec3 v) {
    GameObject* go = targetObject(t);
    if (!go) return;
    Transform& tr = go->transform();
    switch (t.kind) {
        case TweenKind::MoveLocal:
        case TweenKind::PathLocal:
            tr.setLocalPosition(v);
            break;
        case TweenKind::Move:
        case TweenKind::Path:
            tr.setPosition(v);
            break;
        case TweenKind::Scale:
            tr.setLocalScale(v);
            break;
        case TweenKind::RotateLocal:
            tr.setLocalEulerAngles(v);
            break;
        case TweenKind::Rotate:
            tr.setEulerAngles(v);
            break;
        default:
            break;
    }
}

// Writes the state at linear progress p of the current cycle; `atEnd` writes
// the cycle's exact end value instead of an interpolated one.
void applyProgress(TweenData& t, double p, bool atEnd, bool backwards) {
    // A backward cycle runs the curve itself in reverse: at p = 0.25 the easing is evaluated at
    // 0.75. At the end of a cycle the stored value is used, so rounding cannot leave the result
    // slightly off.
    double q = backwards ? 1 - p : p;
    double e = atEnd ? (backwards ? 0.0 : 1.0) : evaluateEase(t.ease, q);
    if (t.kind == TweenKind::Value) {
        double v = atEnd ? (backwards ? t.fromValue : t.toValue)
                         : t.fromValue + (t.toValue - t.fromValue) * e;
        if (t.onUpdate) t.onUpdate(v);
        return;
    }
    glm::vec3 v;
    if (t.kind == TweenKind::Path || t.kind == TweenKind::PathLocal) {
        v = t.path->pointAt(e);
    } else if (atEnd) {
        v = backwards ? t.fromVector : t.endVector;
    } else {
        v = t.fromVector + (t.toVector - t.fromVector) * static_cast<float>(e);
    }
    writeVector(t, v);
    if (t.onUpdateVector) t.onUpdateVector(v);
    if (t.onUpdate) t.onUpdate(e);
}

}  // namespace

TweenManager::TweenManager(Engine& engine) : engine_(engine) {
    engine_.addSystem(FramePhase::PostUpdate, this);
}

TweenManager::~TweenManager() { engine_.removeSystem(this); }

TweenManager& tweens() { return Engine::current().service<TweenManager>(); }

TweenData& TweenManager::create() {
    // The list owns each record through its own allocation, so the pointer in byId_ and the
    // returned reference survive growth of the list.
    auto data = std::make_unique<TweenData>();
    data->id = nextTweenId++;
    data->createdFrame = engine_.time().frameCount;
    TweenData& ref = *data;
    byId_[ref.id] = &ref;
    tweens_.push_back(std::move(data));
    return ref;
}

TweenData* TweenManager::find(uint64_t id) {
    auto it = byId_.find(id);
    // An ended tween stays in the map until compact() runs, but is already treated as unknown
    // here.
    if (it == byId_.end() || !it->second->live()) return nullptr;
    return it->second;
}

size_t TweenManager::activeCount() const {
    return static_cast<size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return t->live(); }));
}

void TweenManager::killTree(TweenData& t) {
    if (!t.live()) return;
    // Marking the tween before visiting its steps stops the recursion if sequences refer back to
    // each other. deadCount_ rises once per tween, when it stops being live.
    t.killed = true;
    ++deadCount_;
    for (auto& step : t.steps)
        if (step.kind == detail::SequenceStep::Kind::Tween)
            if (TweenData* child = find(step.tweenId)) killTree(*child);
}

void TweenManager::kill(uint64_t id) {
    if (TweenData* t = find(id)) killTree(*t);
}

void TweenManager::killAll(const Object* target) {
    if (!target) return;
    for (auto& t : tweens_)
        if (t->live() && t->targetRaw == target) killTree(*t);
}

bool TweenManager::isTweening(const Object* target) const {
    if (!target) return false;
    return std::any_of(tweens_.begin(), tweens_.end(), [target](const auto& t) {
        return t->live() && t->targetRaw == target && !targetGone(*t);
    });
}

void TweenManager::tick(FramePhase phase) {
    if (phase != FramePhase::PostUpdate) return;
    double dt = engine_.time().deltaTime;
    long long frame = engine_.time().frameCount;
    if (dt > 0) {
        // Tweens created by callbacks join the list but wait for the next frame.
        size_t count = tweens_.size();
        // The list may grow during this loop because callbacks create tweens, so it is indexed up
        // to the earlier size instead of using iterators. Sequence members are skipped because
        // their sequence steps them.
        for (size_t i = 0; i < count; ++i) {
            TweenData* t = tweens_[i].get();
            if (!t->live() || t->inSequence || t->createdFrame == frame) continue;
            try {
                advance(*t, dt);
            } catch (const std::exception& e) {
                logError(std::string("tween callback threw: ") + e.what());
                // A throwing callback ends only the tween being stepped, along with its members if
                // it is a sequence; the others still run this frame.
                killTree(*t);
            }
        }
    }
    compact();
}

double TweenManager::advance(TweenData& t, double dt) {
    if (!t.live()) return dt;
    if (targetGone(t)) {
        killTree(t);  // the object went away: stop without completing
        return dt;
    }
    t.elapsed += dt;
    // The tolerance absorbs rounding in the summed frame times, which could otherwise postpone a
    // start or an end by a whole frame.
    if (t.elapsed + kTimeEpsilon < t.delay) return -1;
    if (t.kind == TweenKind::Sequence) {
        // On its first step a sequence gets only the time beyond its delay: with a delay of 0.2
        // and a first frame of 0.25, its steps receive 0.05.
        double avail = t.started ? dt : std::max(0.0, t.elapsed - t.delay);
        t.started = true;
        return advanceSequence(t, avail);
    }
    if (!t.started) captureStart(t);
    double active = t.elapsed - t.delay;
    // One long frame can cover several cycles. With duration 1, three cycles and 2.4 seconds
    // active, two cycles are subtracted and the third is drawn at 0.4; the ends of the skipped
    // cycles are not written.
    for (;;) {
        bool backwards = t.loopType == LoopType::PingPong && t.cyclesDone % 2 == 1;
        bool cycleDone = t.duration <= 0 || active + kTimeEpsilon >= t.duration;
        if (!cycleDone) {
            applyProgress(t, std::clamp(active / t.duration, 0.0, 1.0), false, backwards);
            return -1;
        }
        ++t.cyclesDone;
        // A zero-length tween ends after one cycle even when set to loop forever, since
        // subtracting 0 would never leave this loop.
        bool more = t.duration > 0 && (t.cycles < 0 || t.cyclesDone < t.cycles);
        if (more) {
            t.elapsed -= t.duration;
            active -= t.duration;
            continue;
        }
        applyProgress(t, 1, true, backwards);
        // killTree() has already counted this tween as dead, so going on would count it twice and
        // report a completion.
        if (!t.live()) return -1;  // killed by its own update callback
        // Set before the callback, so that inside onComplete the tween already reads as inactive
        // and killing it has no effect.
        t.finished = true;
        ++deadCount_;
        if (t.onComplete) t.onComplete();
        // With duration 0.1 and 0.13 active, 0.03 is returned and the sequence spends it on its
        // next step.
        return std::max(0.0, active - t.duration);
    }
}

double TweenManager::advanceSequence(TweenData& t, double avail) {
    using Kind = detail::SequenceStep::Kind;
    // Runs as many steps as the available time covers, so callbacks and zero-length steps complete
    // within the same frame. The size is read again each round because a callback may append more
    // steps.
    while (t.stepIndex < t.steps.size()) {
        if (!t.live()) return -1;
        // Copy what the step needs: a callback may append steps and move the list.
        Kind kind = t.steps[t.stepIndex].kind;
        if (kind == Kind::Callback) {
            auto fn = t.steps[t.stepIndex].callback;
            // The index moves on before the call, so the callback is not run again if it throws or
            // the sequence is stepped later.
            ++t.stepIndex;
            if (fn) fn();
        } else if (kind == Kind::Interval) {
            double need = t.steps[t.stepIndex].interval;
            t.stepElapsed += avail;
            if (t.stepElapsed + kTimeEpsilon < need) return -1;
            avail = std::max(0.0, t.stepElapsed - need);
            t.stepElapsed = 0;
            ++t.stepIndex;
        } else {
            TweenData* child = find(t.steps[t.stepIndex].tweenId);
            // A member that was killed or has already ended is skipped without using any time.
            if (child) {
                double left = advance(*child, avail);
                if (left < 0) return -1;
                avail = left;
            }
            ++t.stepIndex;
        }
    }
    if (!t.live()) return -1;
    t.finished = true;
    ++deadCount_;
    if (t.onComplete) t.onComplete();
    return avail;
}

void TweenManager::compact() {
    if (deadCount_ == 0) return;
    // The map entry goes together with its record, otherwise byId_ would keep a dangling pointer.
    std::erase_if(tweens_, [this](const std::unique_ptr<TweenData>& t) {
        if (t->live()) return false;
        byId_.erase(t->id);
        return true;
    });
    deadCount_ = 0;
}

}  // namespace engine
