#pragma once
// Draws one pay line across the reels as four straight segments.
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/media/renderers.h"

namespace tarvolo::slots {

class HighlightLine : public engine::Cloneable<HighlightLine> {
  public:
    std::vector<glm::vec3> path = std::vector<glm::vec3>(5);
    std::vector<engine::LineRenderer*> lineRenderers;

    // Collects the child segments (width 0.05, two points each).
    void start() override;
    // Sets each segment between consecutive path points and enables it.
    void DrawLines();
    void SetVisible(bool on);
    void onCloned(const engine::CloneMap& map) override { lineRenderers.clear(); }

  private:
    void collect();
};

}  // namespace tarvolo::slots
