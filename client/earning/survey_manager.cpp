#include "earning/survey_manager.h"

#include "engine/core/log.h"

namespace tarvolo {

void SurveyManager::loadSurvey() {
    ++loadSurveyCalls;
    engine::logInfo("SurveyManager: loadSurvey");
}

}  // namespace tarvolo
