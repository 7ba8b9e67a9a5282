#include "earning/max_ads_manager.h"

#include "engine/core/log.h"

namespace tarvolo {

void MaxAdsManager::loadAds() {
    ++loadAdsCalls;
    engine::logInfo("MaxAdsManager: loadAds");
}

}  // namespace tarvolo
