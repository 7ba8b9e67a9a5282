#pragma once
// Warms the resource folders a scene is about to use, so the first sprite
// sequence that plays from them does not stall on loading.
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace tarvolo::fx {

class LoadResources : public engine::Cloneable<LoadResources> {
  public:
    std::vector<std::string> resourcePath;

    // Loads every sprite of every folder in resourcePath; the results are not kept.
    void awake() override;
    // Sprites the last awake() touched (how tests see the pre-load happen).
    size_t loadedCount() const { return loaded_; }

  private:
    size_t loaded_ = 0;
};

}  // namespace tarvolo::fx
