/*
 * Opens the device registry and the ranking board on one SQLite file, then gives the same registry
 * object to the control, avatar and jackpot routes. The first step that fails ends the set-up with
 * its reason in *error.
 */
#include "server/ranking/ranking_services.h"

#include "server/ranking/avatar_service.h"
#include "server/ranking/board_store.h"
#include "server/ranking/control_service.h"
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
    auto board = BoardStore::open(file, error);
    if (!board) return false;
    // Both stores are open by now, so a failure above leaves the router untouched. A jackpot
    // failure below returns false with these routes already registered.
    installControlRoute(router, std::move(board), registry);
    installAvatarRoutes(router, options.dataDir + "/avatars", registry);
    JackpotServiceOptions jackpot;
    jackpot.dataDir = options.dataDir;
    jackpot.startAmount = options.jackpotStartAmount;
    jackpot.claimsPerHour = options.jackpotClaimsPerHour;
    jackpot.games = options.jackpotGames;
    return installJackpotService(router, jackpot, error, registry);
}

}  // namespace ranking
