#pragma once
// The few calls the slot engine makes into the feature panels, the effects and
// the reward game. Keeping them here keeps those headers out of the engine's
// sources and lets a scene lack any of them (a headless test scene has no fairy).
#include <string>

#include "engine/core/game_object.h"

namespace tarvolo::slots::links {

// The sprite sequence on `object`: set its folder / (re)start it. No sequence: nothing.
void setGifPath(engine::GameObject& object, const std::string& path);
void startGif(engine::GameObject& object);
// The wild show's character flight (FairyController.WildShow), when the scene has one.
void wildShow(int index);
// The wild show's attack pose on a five-wild spin, when the scene has one.
void fairyChangeStateAtk();
// The coin burst on `object` (CoinFly.RunAnim), when it carries one.
void coinBurst(engine::GameObject& object, float seconds);
// The floating motion of the random-symbol card on `object`.
void setFloating(engine::GameObject& object, bool on);
// The particle burst on `object`: duration and count, then play.
void particleBurst(engine::GameObject& object, float duration, int count);
// Opens the prize wheel when one exists; false when there is none.
bool openWheel();
// The risk game on `panel` collects its stake at once (leaving or quitting mid-game).
void riskCollect(engine::GameObject& panel);
// Experience: gain and read back the level display values. False when the scene has no Experience.
bool gainExp(int exp, int& level, int& current, int& needed);
// Posts the ranking "update"/"getrank" when the ranking panel exists.
void rankingPost(const std::string& type);

}  // namespace tarvolo::slots::links
