#pragma once
// The slot games' jackpot script, "SLOTs/PHP/jackpot.php": a form post with
// "name" (the game), "add" (a whole number added to its pot) and "isJackpot"
// ("True" when the player won the pot). The reply is the pot as plain decimal
// text: after the add, or the amount won (the pot then starts again).
#include <memory>
#include <string>

#include "server/http/router.h"
#include "server/ranking/device_registry.h"
#include "server/ranking/jackpot_store.h"

namespace ranking {

inline constexpr const char* kJackpotRoute = "/SLOTs/PHP/jackpot.php";

// Registers the jackpot route on `router`, keeping the store alive with it. With a registry,
// a post carrying "deviceID" must also pass its secret check and rate limit.
void installJackpotRoute(httpsrv::Router& router, std::shared_ptr<JackpotStore> store,
                         std::shared_ptr<DeviceRegistry> registry = nullptr);
// Opens "<dataDir>/jackpot.sqlite" and registers the route; false with *error when the store cannot
// open.
bool installJackpotService(httpsrv::Router& router, const std::string& dataDir, std::string* error,
                           std::int64_t startAmount = JackpotOptions{}.startAmount,
                           std::shared_ptr<DeviceRegistry> registry = nullptr);

}  // namespace ranking
