#pragma once
// One recycled cell of a reel: a still image and, while chosen, an animated one.
#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/media/renderers.h"

namespace tarvolo::slots {

class SlotMachine;
class Line;

class Tile : public engine::Cloneable<Tile> {
  public:
    SlotMachine* slotMachine = nullptr;
    int idx = 0;
    float height = 1.0f;
    int _type = 0;
    engine::Transform* tf = nullptr;
    engine::Ref<engine::SpriteRenderer> shapeRenderer;
    engine::Ref<engine::GameObject> choideRenderer;
    Line* lineScript = nullptr;
    engine::RoutineHandle unsetchoise;

    // Finds the "Shape" and "Choice" children and shows the still image.
    void awake() override;

    // Shows symbol `type`; negative ids are ignored.
    void SetTileType(int type);
    int GetTileType() const { return _type; }
    void SetChoice();
    void UnSetChoice();
    // Shows the tile chosen for t seconds (a later call extends it).
    void ShowChoice(float t);
    // Jumps to cell `seq`.
    void MoveTo(int seq);
    // Animates to cell `seq`: a linear scroll step, or the stop step with overshoot.
    void TweenMoveTo(int seq, bool isLinear);
    void TweenMove(engine::Transform& tr, glm::vec3 pos1, glm::vec3 pos2);
    void TweenMove2Back(engine::Transform& tr, glm::vec3 pos1, glm::vec3 pos2, glm::vec3 pos3);
    // Waits dTime seconds, then calls back once.
    engine::RoutineHandle DelayAction(float dTime, std::function<void()> callback);
};

}  // namespace tarvolo::slots
