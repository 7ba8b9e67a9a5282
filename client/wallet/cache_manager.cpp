/*
 * Clears the shared download cache once at start; a failure only logs a warning, with no retry.
 */
#include "wallet/cache_manager.h"

#include "engine/core/log.h"
#include "engine/net/download_cache.h"

namespace tarvolo {

void CacheManager::start() {
    if (engine::net::DownloadCache::get().clearCache())
        engine::logInfo("Successfully cleaned the cache.");
    else
        engine::logWarning("Unable to clear cache");
}

}  // namespace tarvolo
