#include "app/game_controller.h"
#include "engine/core/log.h"

namespace tarvolo {

// The geo-IP lookup and country gate run here; until they arrive the lookup
// only notes the address it would ask.
engine::Routine GameController::GetIPRequest(std::string address) {
    engine::logInfo("GetIPRequest: " + address);
    co_return;
}

}  // namespace tarvolo
