/*
 * Sprays copies of a template coin from startPos to endPos. RunAnim resets the clock and spawns
 * the first coin; spawnCoin then schedules itself again until the clock passes inTime. Each coin
 * destroys itself when its flight ends.
 */
#include "slots/features/coin_fly.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "slots/features/feature_sound.h"
#include "slots/slot_random.h"

namespace tarvolo::slots {

void CoinFly::RunAnim(float intime) {
    inTime = intime;
    counttime = 0;
    spawnCoin();
    playAtMainCamera(sound);
}

void CoinFly::UpdatePos(glm::vec3, glm::vec3) { RunAnim(5); }

void CoinFly::spawnCoin() {
    // Time is charged before the coin appears: with inTime 0.12 the clock reads 0.05, 0.10, 0.15,
    // so three coins spawn and the third schedules no more.
    counttime += kSpawnInterval;
    auto* templ = objFly.get();
    if (!templ) {
        engine::logWarning("CoinFly '" + gameObject().name() + "': no coin template");
        return;
    }
    auto& rng = slotStream(kCosmeticStream);
    auto& coin = engine::instantiate(*templ, &gameObject(), false);
    coin.transform().setLocalScale(scale);
    const float dx = rng.range(-kJitter, kJitter);
    const float dy = rng.range(-kJitter, kJitter);
    coin.transform().setLocalPosition({startPos.x + dx, startPos.y + dy, startPos.z});
    coin.setActive(true);
    ++spawned_;
    // A 5-second burst gives flights of 0.5 to 2.5 seconds.
    const float flight = rng.range(0.5f, inTime * 0.5f);
    engine::Ref<engine::GameObject> ref(coin);
    engine::tween::moveLocal(coin, endPos, flight).setOnComplete([ref] {
        if (auto* c = ref.get()) engine::destroy(*c);
    });
    const float turn = rng.range(5.0f, 10.0f);
    engine::tween::rotateLocal(coin, {720.f, 720.f, 720.f}, turn)
        .setRotateMode(engine::RotateMode::FullTurns);
    if (counttime <= inTime)
        startRoutine(engine::delayAction(kSpawnInterval, [this] { spawnCoin(); }));
}

}  // namespace tarvolo::slots
