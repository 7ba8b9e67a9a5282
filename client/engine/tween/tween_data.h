#pragma once
// Internal to the tween module: the state of one tween.
#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/object.h"
#include "engine/tween/catmull_rom.h"
#include "engine/tween/tween.h"

namespace engine::detail {

enum class TweenKind {
    Value,
    MoveLocal,
    Move,
    Scale,
    RotateLocal,
    Rotate,
    PathLocal,
    Path,
    Sequence
};

struct SequenceStep {
    enum class Kind { Tween, Interval, Callback } kind;
    uint64_t tweenId = 0;
    double interval = 0;
    std::function<void()> callback;
};

struct TweenData {
    uint64_t id = 0;
    TweenKind kind = TweenKind::Value;
    // The moved object, or the owner of a value tween; expiry ends the tween silently.
    std::weak_ptr<Object> target;
    const Object* targetRaw = nullptr;

    double duration = 0;
    double delay = 0;
    double elapsed = 0;  // scaled seconds stepped so far, delay included
    Ease ease = Ease::OutQuad;
    RotateMode rotateMode = RotateMode::Shortest;
    int cycles = 1;  // -1: forever
    int cyclesDone = 0;
    LoopType loopType = LoopType::Restart;
    long long createdFrame = 0;

    bool started = false;  // start value captured
    bool finished = false;
    bool killed = false;
    bool inSequence = false;

    double fromValue = 0, toValue = 0;
    glm::vec3 fromVector{0}, toVector{0};
    glm::vec3 endVector{0};  // the exact value written by the last step
    std::shared_ptr<CatmullRomPath> path;

    std::function<void(double)> onUpdate;
    std::function<void(glm::vec3)> onUpdateVector;
    std::function<void()> onComplete;

    std::vector<SequenceStep> steps;
    size_t stepIndex = 0;
    double stepElapsed = 0;

    bool live() const { return !finished && !killed; }
};

}  // namespace engine::detail
