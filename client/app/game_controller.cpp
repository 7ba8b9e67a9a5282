#include "app/game_controller.h"

namespace tarvolo {

void GameController::addTokens(std::int64_t rewardVal) {
    tweenTokens = tokenD;
    tokenD = rewardVal;
    currentTokens += rewardVal;
}

}  // namespace tarvolo
