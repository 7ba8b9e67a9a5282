#pragma once
// CacheManager: empties the engine's default download cache when it starts
// (on the main screen, so each visit starts from fresh downloads) and logs
// whether that worked.
#include "engine/core/component.h"

namespace tarvolo {

class CacheManager : public engine::Cloneable<CacheManager> {
  public:
    void start() override;
};

}  // namespace tarvolo
