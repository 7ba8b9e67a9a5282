#pragma once
// The per-engine tween scheduler (engine.service<TweenManager>()). It steps
// every tween once per frame in FramePhase::PostUpdate with the frame's scaled
// delta time; tweens created during a frame take their first step in the next.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

class Object;

namespace detail {
struct TweenData;
}

class TweenManager : public FrameSystem {
  public:
    explicit TweenManager(Engine& engine);
    ~TweenManager() override;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    void tick(FramePhase phase) override;

    // Tweens not yet completed or killed (sequence members included).
    size_t activeCount() const;
    // The live tween with this id, or nullptr.
    detail::TweenData* find(uint64_t id);
    // A new tween, scheduled from the next frame on.
    detail::TweenData& create();
    void kill(uint64_t id);
    void killAll(const Object* target);
    bool isTweening(const Object* target) const;

  private:
    // Steps one tween by dt; returns the time left over after it completed, or
    // a negative number while it still runs.
    double advance(detail::TweenData& t, double dt);
    double advanceSequence(detail::TweenData& t, double dt);
    void killTree(detail::TweenData& t);
    void compact();

    Engine& engine_;
    std::vector<std::unique_ptr<detail::TweenData>> tweens_;
    std::unordered_map<uint64_t, detail::TweenData*> byId_;
    size_t deadCount_ = 0;
};

// The tween scheduler of the current engine.
TweenManager& tweens();

}  // namespace engine
