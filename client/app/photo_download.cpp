#include "app/game_controller.h"
#include "engine/core/log.h"

namespace tarvolo {

engine::Routine GameController::DownloadPhoto(std::string MediaUrl) {
    if (MediaUrl.empty()) co_return;
    engine::logInfo("DownloadPhoto: " + MediaUrl);
    co_return;
}

}  // namespace tarvolo
