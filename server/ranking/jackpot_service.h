#pragma once
// The slot games' jackpot script, "SLOTs/PHP/jackpot.php": a form post with
// "name" (the game), "add" (a whole number added to its pot) and "isJackpot"
// ("True" when the player won the pot). The reply is the pot as plain decimal
// text: after the add, or the amount won (the pot then starts again).
//
// A win is a claim: it also carries "claimId", "deviceID" and "secret". The
// first claim with an id pays the pot; the same id again gets the same answer
// and pays nothing. Adds and reads stay open to posts without a device (the
// form as the games first spoke it); a win without its device and claim id is
// refused, since it could be neither limited nor answered once.
#include <memory>
#include <set>
#include <string>

#include "server/http/router.h"
#include "server/ranking/device_registry.h"
#include "server/ranking/jackpot_store.h"

namespace ranking {

inline constexpr const char* kJackpotRoute = "/SLOTs/PHP/jackpot.php";

// The games that have a pot; a post naming another is refused.
std::set<std::string> defaultJackpotGames();

// Registers the jackpot route on `router`, keeping the store alive with it. With a registry,
// a post carrying "deviceID" must also pass its secret check and rate limit.
void installJackpotRoute(httpsrv::Router& router, std::shared_ptr<JackpotStore> store,
                         std::shared_ptr<DeviceRegistry> registry = nullptr,
                         std::set<std::string> games = defaultJackpotGames());

struct JackpotServiceOptions {
    std::string dataDir;
    std::int64_t startAmount = JackpotOptions{}.startAmount;
    int claimsPerHour = JackpotOptions{}.claimsPerHour;
    std::set<std::string> games = defaultJackpotGames();
};

// Opens "<dataDir>/jackpot.sqlite" and registers the route; false with *error when the store cannot
// open.
bool installJackpotService(httpsrv::Router& router, const JackpotServiceOptions& options,
                           std::string* error, std::shared_ptr<DeviceRegistry> registry = nullptr);

}  // namespace ranking
