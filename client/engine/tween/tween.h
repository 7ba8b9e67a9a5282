#pragma once
// Tweening: animates numbers and transforms over scaled time (a time scale of
// 0 freezes every tween). Every tween starts at once (after its delay),
// reports each step, reports its exact end value in its last step and then
// calls its completion callback once. A killed tween, or one whose object was
// destroyed, stops silently and never completes.
//
//   tween::value(0, 100, 2.0, [&](double v) { label.setText(format(v)); })
//       .setDelay(0.2)
//       .setOnComplete([&] { onCounted(); });
//   tween::rotateLocal(wheel, {0, 0, 1277}, 4).setRotateMode(RotateMode::FullTurns);
//   tween::sequence().append(tween::moveLocal(tile, a, 0.1).setEase(Ease::Linear))
//                    .append(tween::moveLocal(tile, b, 0.1).setEase(Ease::Linear));
//
// Transform tweens take their start value from the object when their delay
// has passed, so a tween appended to a sequence starts where the previous one
// left the object. The default easing is Ease::OutQuad.
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/tween/ease.h"

namespace engine {

class GameObject;

// How rotation tweens treat angles.
enum class RotateMode {
    Shortest,   // each axis turns the short way (at most 180 degrees)
    FullTurns,  // the Euler values are interpolated as given: 0 -> 1277 turns 3.5 times
};

enum class LoopType {
    Restart,   // every cycle runs from the start value to the end value
    PingPong,  // cycles alternate direction
};

// A handle to a scheduled tween. It is a plain id: copying it is free and it
// stays safe to use (as a no-op) after the tween has ended.
class Tween {
  public:
    Tween() = default;
    explicit Tween(uint64_t id) : id_(id) {}

    uint64_t id() const { return id_; }
    // True while the tween is scheduled or running (not completed, killed or orphaned).
    bool isActive() const;
    explicit operator bool() const { return isActive(); }

    // Seconds (scaled) to wait before the first step.
    Tween& setDelay(double seconds);
    Tween& setEase(Ease ease);
    // Value tweens: the value at each step. Transform tweens: the eased progress.
    Tween& setOnUpdate(std::function<void(double)> fn);
    // Transform tweens: the position, scale or angles written at each step.
    Tween& setOnUpdateVector(std::function<void(glm::vec3)> fn);
    Tween& setOnComplete(std::function<void()> fn);
    // Runs `cycles` cycles (-1: forever; completion never comes then).
    Tween& setLoops(int cycles, LoopType type = LoopType::Restart);
    Tween& setRotateMode(RotateMode mode);
    // Stops the tween where it is; it will not complete.
    void kill() const;

  private:
    uint64_t id_ = 0;
};

// Tweens and pauses played one after another. Tweens appended are taken out of
// the independent schedule and start when their turn comes.
class Sequence : public Tween {
  public:
    Sequence() = default;
    explicit Sequence(uint64_t id) : Tween(id) {}
    Sequence& append(const Tween& tween);
    Sequence& appendInterval(double seconds);
    Sequence& appendCallback(std::function<void()> fn);
};

namespace tween {

// A number from `from` to `to`; onUpdate receives each step's value.
Tween value(double from, double to, double seconds, std::function<void(double)> onUpdate = {});
// The same, ending silently when `owner` is destroyed (and killed by cancelAll(owner)).
Tween value(GameObject& owner, double from, double to, double seconds,
            std::function<void(double)> onUpdate = {});
// Local position, world position, local scale.
Tween moveLocal(GameObject& object, glm::vec3 to, double seconds);
Tween move(GameObject& object, glm::vec3 to, double seconds);
Tween scale(GameObject& object, glm::vec3 to, double seconds);
// Local or world Euler angles in degrees (RotateMode::Shortest unless set).
Tween rotateLocal(GameObject& object, glm::vec3 toEuler, double seconds);
Tween rotate(GameObject& object, glm::vec3 toEuler, double seconds);
// Along a Catmull-Rom curve through `points` (the object jumps to the first),
// at constant speed measured with `resolution` samples per segment.
Tween moveLocalPath(GameObject& object, std::vector<glm::vec3> points, double seconds,
                    int resolution = 10);
Tween movePath(GameObject& object, std::vector<glm::vec3> points, double seconds,
               int resolution = 10);
// An empty sequence, started at once.
Sequence sequence();

// Kills one tween (no completion). Unknown or ended ids are ignored.
void kill(uint64_t id);
// Kills every tween that moves `object` or is owned by it.
void killAll(const GameObject& object);
// True while some tween moves `object` or is owned by it.
bool isTweening(const GameObject& object);
bool isTweening(uint64_t id);

}  // namespace tween
}  // namespace engine
