#pragma once
// The coin burst: coins spray from one point to another, twenty a second,
// while money is added to the slot balance. Purely decorative.
#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/media/audio.h"

namespace tarvolo::slots {

class CoinFly : public engine::Cloneable<CoinFly> {
  public:
    // Seconds between two coins.
    static constexpr float kSpawnInterval = 0.05f;
    // Coins start up to this far from startPos on x and on y.
    static constexpr float kJitter = 10.0f;

    float inTime = 5;
    engine::Ref<engine::GameObject> objFly;
    // In the burst object's own space: coins are its children.
    glm::vec3 startPos{0, 0, 0};
    glm::vec3 endPos{0, 0, 0};
    glm::vec3 scale{1, 1, 1};
    engine::AudioClipPtr sound;
    // Time already covered by spawned coins.
    float counttime = 0;

    // Starts a burst that keeps spawning coins for `intime` seconds.
    void RunAnim(float intime);
    // Scene binding: a 5-second burst (the positions are not used).
    void UpdatePos(glm::vec3 start, glm::vec3 end);

    // Coins spawned since the component was created (tests and the bench read it).
    long long spawned() const { return spawned_; }
    void onCloned(const engine::CloneMap& map) override { objFly = map.remap(objFly); }

  private:
    void spawnCoin();
    long long spawned_ = 0;
};

}  // namespace tarvolo::slots
