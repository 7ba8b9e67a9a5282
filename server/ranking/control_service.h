#pragma once
// The ranking script, "SLOTs/PHP/Control.php": a form post with "type" ("update" reports
// the player, "getrank" reports and fetches the board), "game", "name", "device", "exp",
// "level", "credit", "avatar" and the device's "secret". "getrank" is answered with
// {"Items":[rank records]}: the top ten, then the reporter's own record when it is not
// among them. Anything malformed gets a 4xx {"error": …} reply and changes nothing.
#include <memory>

#include "server/http/router.h"
#include "server/ranking/board_store.h"
#include "server/ranking/device_registry.h"

namespace ranking {

inline constexpr const char* kControlRoute = "/SLOTs/PHP/Control.php";
inline constexpr int kBoardRows = 10;

// Registers the ranking route, keeping the store and the registry alive with it.
void installControlRoute(httpsrv::Router& router, std::shared_ptr<BoardStore> board,
                         std::shared_ptr<DeviceRegistry> registry);

// The reply body of a board: {"Items":[{"User","Name","EXP","Level","Rank","Credit","Avatar"}…]}.
std::string boardJson(const std::vector<BoardRow>& rows);

}  // namespace ranking
