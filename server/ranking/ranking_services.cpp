#include "server/ranking/ranking_services.h"

#include "server/ranking/device_registry.h"
#include "server/ranking/jackpot_service.h"

namespace ranking {

bool installRankingServices(httpsrv::Router& router, const RankingServiceOptions& options,
                            std::string* error) {
    const std::string file = options.dataDir + "/jackpot.sqlite";
    DeviceRegistryOptions registryOptions;
    registryOptions.file = file;
    registryOptions.burst = options.deviceBurst;
    registryOptions.perSecond = options.devicePerSecond;
    auto registry = DeviceRegistry::open(registryOptions, error);
    if (!registry) return false;
    return installJackpotService(router, options.dataDir, error, options.jackpotStartAmount,
                                 registry);
}

}  // namespace ranking
