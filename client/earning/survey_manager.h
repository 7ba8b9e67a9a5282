#pragma once
// The survey SDK driver of the main screen.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace tarvolo {

class SurveyManager : public engine::Cloneable<SurveyManager> {
  public:
    static inline engine::Ref<SurveyManager> Instance;
    void awake() override { Instance = engine::Ref<SurveyManager>(this); }
    void start() override { Instance = engine::Ref<SurveyManager>(this); }
    // Initialises the survey SDK and asks for a survey (arrives with the surveys).
    void loadSurvey();
    int loadSurveyCalls = 0;
};

}  // namespace tarvolo
