#pragma once
// The ad-mediation driver of the main screen. Advertising starts once the
// network identity lookup (or the fraud check) lets the player through.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace tarvolo {

class MaxAdsManager : public engine::Cloneable<MaxAdsManager> {
  public:
    static inline engine::Ref<MaxAdsManager> Instance;
    void awake() override { Instance = engine::Ref<MaxAdsManager>(this); }
    void start() override { Instance = engine::Ref<MaxAdsManager>(this); }
    // Starts the SDK and the first video loads (arrives with the video ads).
    void loadAds();
    // How many times loadAds ran (the screen and tests read it).
    int loadAdsCalls = 0;
};

}  // namespace tarvolo
