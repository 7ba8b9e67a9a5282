#pragma once
// A scroll list that settles on the item nearest its centre frame: that item
// grows, the others shrink, and the list glides until the item sits centred.
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace tarvolo::fx {

enum class StyleList : int { Vertical = 0, Horizontal = 1 };

class SnapScroll : public engine::Cloneable<SnapScroll> {
  public:
    StyleList styleList = StyleList::Vertical;
    int spacing = 50;
    engine::Ref<engine::GameObject> centerFrame;
    engine::Ref<engine::GameObject> itemSpawn;
    std::vector<engine::Ref<engine::GameObject>> lstObj;
    engine::Ref<engine::ScrollRect> RectPanel;
    engine::Ref<engine::GameObject> ScrollPanel;
    std::vector<float> distance;
    int bttnDistance = 0;
    int minButtonNum = 0;
    int Selected = 0;
    float minDistance = 0;
    bool enable = false;
    glm::vec3 scaleStep{0.0085f, 0.0085f, 0.0085f};
    bool isDragging = false;
    bool isRunning = false;
    bool isEnable = false;

    // Resets the list around the template item and locks the scroll view to the list's axis.
    void SpawnData(int countPawn);

    void update() override;
    void onCloned(const engine::CloneMap& map) override;

  private:
    void scaleItems(int selected, float dt);
    // The finger holds the list (no snapping while it drags).
    bool pointerHeld() const;
};

}  // namespace tarvolo::fx
