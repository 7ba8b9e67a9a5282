#pragma once
// The slot games' service in one call: the device registry, the jackpot
// ("SLOTs/PHP/jackpot.php"), the ranking board ("SLOTs/PHP/Control.php") and the
// avatar pictures ("SLOTs/PHP/uploadPNG.php", "SLOTs/PHP/avatars/<game>/<id>.jpg"),
// all kept in "<dataDir>/jackpot.sqlite" and "<dataDir>/avatars/".
#include <cstdint>
#include <set>
#include <string>

#include "server/http/router.h"

namespace ranking {

struct RankingServiceOptions {
    std::string dataDir;
    std::int64_t jackpotStartAmount = 100000000;
    double deviceBurst = 40;       // requests a device may make at once
    double devicePerSecond = 10;   // and keep making each second
    int jackpotClaimsPerHour = 6;  // new jackpot claims one device may make within an hour
    std::set<std::string> jackpotGames{"Game", "Game2", "Game3"};  // the games with a pot
};

// Opens the stores and registers every route; false with *error when a store cannot open.
bool installRankingServices(httpsrv::Router& router, const RankingServiceOptions& options,
                            std::string* error);

}  // namespace ranking
